// What the serial and the Ethernet update windows share: their flat buttons,
// the options step (a bold label over four ticked boxes: firmware, read it
// back, configuration, read it back) and the path style of this system.
#pragma once

#include <QtGlobal>

#include "common/text_source.h"
#include "update/serial_update.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace gatecraft {

#ifdef Q_OS_WIN
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

QPushButton* flat_button(QWidget* parent, const char* object_name = nullptr);

struct UpdateOptionBoxes {
    QLabel* L_Options;
    QCheckBox* CB_Firmware;
    QCheckBox* CB_Read_Firm;
    QCheckBox* CB_Conf;
    QCheckBox* CB_Read_Conf;

    // The label and the boxes take texts first_text .. first_text + 4.
    void set_texts(const TextSource& texts, int first_text) const;
    SerialUpdateOptions ticked() const;
    void set_visible(bool visible) const;
};

// Adds the label and the four boxes, all ticked, to `layout`.
UpdateOptionBoxes add_update_option_boxes(QWidget* parent, QVBoxLayout* layout);

}  // namespace gatecraft
