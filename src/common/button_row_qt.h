// The row of buttons at the foot of a window, right-aligned, and the usual
// OK / Cancel pair in it (Btn_OK, Btn_Cancel). Texts and what the buttons do
// stay with the window.
#pragma once

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace gatecraft {

// Which button Enter presses in a dialog.
enum class EnterKey {
    DialogRule,  // Qt's rule: the button with the focus, else the first one
    PressesOk,   // OK is the default button
    NoButton,    // neither: Enter in an edit stays with the window
};

struct OkCancelRow {
    QHBoxLayout* layout;
    QPushButton* ok;
    QPushButton* cancel;
};

// The buttons at the right of a new row, in this order.
QHBoxLayout* right_aligned_row(std::initializer_list<QWidget*> buttons);

// Btn_OK and Btn_Cancel at the right of a new row; a control inserted at the
// front of `layout` stands at its left.
OkCancelRow make_ok_cancel_row(QWidget* parent, EnterKey enter);

}  // namespace gatecraft
