// The foot row of buttons: see button_row_qt.h.
#include "common/button_row_qt.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace gatecraft {

// The stretch goes in first and takes the free space, which pushes the buttons to the right. The
// layout is returned without a parent, so the caller installs it.
QHBoxLayout* right_aligned_row(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

OkCancelRow make_ok_cancel_row(QWidget* parent, EnterKey enter) {
    auto* ok = new QPushButton(parent);
    ok->setObjectName(QStringLiteral("Btn_OK"));
    auto* cancel = new QPushButton(parent);
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // DialogRule leaves Qt's defaults alone. NoButton turns off auto-default on both buttons, so a
    // focused button does not become the one Enter presses.
    switch (enter) {
        case EnterKey::DialogRule:
            break;
        case EnterKey::PressesOk:
            ok->setDefault(true);
            break;
        case EnterKey::NoButton:
            ok->setAutoDefault(false);
            cancel->setAutoDefault(false);
            break;
    }
    return {right_aligned_row({ok, cancel}), ok, cancel};
}

}  // namespace gatecraft
