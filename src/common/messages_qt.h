// The message boxes of the configurator's windows: an error box with OK for
// a failed check, a question with Yes and No for a confirmation. Texts come
// from the text table.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace gatecraft {

inline QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

void show_error_box(QWidget* parent, const std::string& text);

// A warning-style question; true on Yes.
bool ask_yes_no(QWidget* parent, const std::string& text);

}  // namespace gatecraft
