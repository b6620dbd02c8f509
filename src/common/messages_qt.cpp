// Message boxes: see messages_qt.h.
#include "common/messages_qt.h"

#include <QMessageBox>

namespace gatecraft {

// Blocks until the user presses OK; when a parent is given, the box stays over that window.
void show_error_box(QWidget* parent, const std::string& text) {
    QMessageBox::critical(parent, QStringLiteral("Error"), qtext(text), QMessageBox::Ok);
}

// No is the default button, so pressing Enter answers No; only an explicit Yes returns true.
bool ask_yes_no(QWidget* parent, const std::string& text) {
    return QMessageBox::warning(parent, QStringLiteral("Warning"), qtext(text),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// Yes and No with No as default, the same as ask_yes_no; only the icon and title differ.
bool ask_confirmation(QWidget* parent, const std::string& text) {
    return QMessageBox::question(parent, QStringLiteral("Confirm"), qtext(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace gatecraft
