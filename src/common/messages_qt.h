// The message boxes of the configurator's windows: an error box with OK for
// a failed check, a question with Yes and No for a confirmation. Texts come
// from the text table.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class QWidget;

namespace gatecraft {

// Every text of the core is UTF-8.
inline QString qtext(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void show_error_box(QWidget* parent, const std::string& text);

// A warning-style question; true on Yes.
bool ask_yes_no(QWidget* parent, const std::string& text);

// A confirmation: a question box (question icon, Yes and No); true on Yes.
bool ask_confirmation(QWidget* parent, const std::string& text);

}  // namespace gatecraft
