// The update windows' shared controls: see update_window_qt.h.
#include "update/update_window_qt.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/messages_qt.h"

namespace gatecraft {

// The button is created with `parent` as its Qt parent. An object name is set only when one is
// given, so nullptr leaves the button unnamed.
QPushButton* flat_button(QWidget* parent, const char* object_name) {
    auto* b = new QPushButton(parent);
    if (object_name) b->setObjectName(QLatin1String(object_name));
    b->setFlat(true);
    return b;
}

// The texts come from five consecutive indices. For example, first_text 100 gives the label text
// 100 and the boxes 101 to 104, in the order firmware, read firmware, configuration, read
// configuration.
void UpdateOptionBoxes::set_texts(const TextSource& texts, int first_text) const {
    L_Options->setText(qtext(texts[first_text]));
    CB_Firmware->setText(qtext(texts[first_text + 1]));
    CB_Read_Firm->setText(qtext(texts[first_text + 2]));
    CB_Conf->setText(qtext(texts[first_text + 3]));
    CB_Read_Conf->setText(qtext(texts[first_text + 4]));
}

SerialUpdateOptions UpdateOptionBoxes::ticked() const {
    // The order in the braces must match SerialUpdateOptions' fields: firmware, read_firmware,
    // configuration, read_configuration.
    return {CB_Firmware->isChecked(), CB_Read_Firm->isChecked(), CB_Conf->isChecked(), CB_Read_Conf->isChecked()};
}

void UpdateOptionBoxes::set_visible(bool visible) const {
    for (QWidget* w : std::initializer_list<QWidget*>{L_Options, CB_Firmware, CB_Read_Firm, CB_Conf, CB_Read_Conf})
        w->setVisible(visible);
}

// Every widget is created with `parent`, so Qt owns and deletes them, and the returned struct only
// holds pointers. The label is added first so that it sits above the boxes.
UpdateOptionBoxes add_update_option_boxes(QWidget* parent, QVBoxLayout* layout) {
    UpdateOptionBoxes boxes{new QLabel(parent), new QCheckBox(parent), new QCheckBox(parent), new QCheckBox(parent),
                            new QCheckBox(parent)};
    QFont bold = boxes.L_Options->font();
    bold.setBold(true);
    boxes.L_Options->setFont(bold);
    layout->addWidget(boxes.L_Options);
    for (QCheckBox* c : {boxes.CB_Firmware, boxes.CB_Read_Firm, boxes.CB_Conf, boxes.CB_Read_Conf}) {
        c->setChecked(true);  // the boxes keep their state between showings
        layout->addWidget(c);
    }
    return boxes;
}

}  // namespace gatecraft
