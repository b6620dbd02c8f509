// The serial update window.
#include "common/utf8_path.h"
#include "update/TFBootSer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/button_row_qt.h"
#include "common/process_qt.h"
#include "common/serial_probe_qt.h"
#include "common/title_strip_qt.h"
#include "common/window_context.h"
#include "common/messages_qt.h"
#include "update/serial_update.h"
#include "update/update_window_qt.h"

namespace gatecraft {

// The port probe defaults to the system's serial ports and the launcher to Start_Program. Both can
// be replaced afterwards through set_port_probe and set_launcher.
TFBootSer::TFBootSer(const WindowContext& context, QWidget* parent)
    : QDialog(parent), context_(context), probe_(std::make_shared<QtSerialPortProbe>()), launcher_([](const QString& program, const QStringList& arguments, quint8 tipo) {
          return Start_Program(program, arguments, tipo);
      }) {
    setObjectName("TFBootSer");
    auto* root = new QVBoxLayout(this);

    // FormCreate
    auto* title = new TitleStrip(context_.software_code, this, {.caption_below = true});
    L_SW_Code = title->L_SW_Code;
    L_SW_Desc = title->L_Caption;
    L_SW_Desc->setObjectName("L_SW_Desc");
    root->addWidget(title);

    L_Steps1 = new QLabel(this);
    L_Steps2 = new QLabel(this);
    L_Steps3 = new QLabel(this);
    L_Steps4 = new QLabel(this);
    L_Steps5 = new QLabel(this);
    // L_Steps5 is left out here and added below the port row, so it reads after the port picker.
    for (QLabel* l : {L_Steps1, L_Steps2, L_Steps3, L_Steps4}) root->addWidget(l);

    auto* port_row = new QHBoxLayout;
    // Editable: a device path (/dev/serial/by-id/..., a pseudo-terminal) can be
    // typed where the system's list does not show it.
    CB_Com = new QComboBox(this);
    CB_Com->setEditable(true);
    // NoInsert keeps typed paths out of the list, while the typed text is still read through
    // currentText.
    CB_Com->setInsertPolicy(QComboBox::NoInsert);
    CB_Com->setMinimumWidth(200);
    Btn_COM_List = new QToolButton(this);
    Btn_COM_List->setAutoRaise(true);
    Btn_COM_List->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    port_row->addWidget(CB_Com, 1);
    port_row->addWidget(Btn_COM_List);
    root->addLayout(port_row);
    root->addWidget(L_Steps5);

    const UpdateOptionBoxes boxes = add_update_option_boxes(this, root);
    L_Options = boxes.L_Options;
    CB_Firmware = boxes.CB_Firmware;
    CB_Read_Firm = boxes.CB_Read_Firm;
    CB_Conf = boxes.CB_Conf;
    CB_Read_Conf = boxes.CB_Read_Conf;

    root->addStretch(1);
    Btn_Cancel = flat_button(this);
    Btn_Next = flat_button(this);
    Btn_Update = flat_button(this);
    root->addLayout(right_aligned_row({Btn_Cancel, Btn_Next, Btn_Update}));

    connect(Btn_COM_List, &QToolButton::clicked, this, [this] { Btn_COM_ListClick(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Next, &QPushButton::clicked, this, [this] { Btn_NextClick(); });
    connect(Btn_Update, &QPushButton::clicked, this, [this] { Btn_UpdateClick(); });
    // Set_Lang runs last because it writes texts into every widget created above.
    Set_Lang();
}

TFBootSer::~TFBootSer() = default;

void TFBootSer::set_port_probe(std::shared_ptr<SerialPortProbe> probe) { probe_ = std::move(probe); }
void TFBootSer::set_launcher(Launcher launcher) { launcher_ = std::move(launcher); }

void TFBootSer::Set_Lang() {
    const TextSource& t = context_.text_source();
    setWindowTitle(qtext(t[73]));
    L_SW_Desc->setText(qtext(t[74]));
    L_Steps1->setText(qtext(t[75]));
    L_Steps2->setText(qtext(t[76]));
    L_Steps3->setText(qtext(t[77]));
    L_Steps4->setText(qtext(t[78]));
    L_Steps5->setText(qtext(t[79]));
    Btn_COM_List->setToolTip(qtext(t[80]));
    // Texts from 81 on go to the option boxes, and the buttons continue at 86.
    option_boxes().set_texts(t, 81);
    Btn_Cancel->setText(qtext(t[86]));
    Btn_Next->setText(qtext(t[87]));
    Btn_Update->setText(qtext(t[88]));
}

void TFBootSer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every showing refreshes the port list and returns to step 1, so a reopened window starts
    // over.
    FormShow();
}

void TFBootSer::FormShow() {
    update_ComPort();
    show_step(1);
}

UpdateOptionBoxes TFBootSer::option_boxes() const {
    return {L_Options, CB_Firmware, CB_Read_Firm, CB_Conf, CB_Read_Conf};
}

void TFBootSer::show_step(int step) {
    const bool first = step == 1;
    // Step 1 shows the guide, the port picker, Cancel and Next. Any other step hides them all and
    // shows only the option boxes and Update.
    for (QWidget* w : std::initializer_list<QWidget*>{L_Steps1, L_Steps2, L_Steps3, L_Steps4, L_Steps5, CB_Com,
                                                      Btn_COM_List, Btn_Cancel, Btn_Next})
        w->setVisible(first);
    option_boxes().set_visible(!first);
    Btn_Update->setVisible(!first);
    // adjustSize resizes the window to the widgets that are now visible.
    adjustSize();
}

void TFBootSer::update_ComPort() {
    CB_Com->clear();
    // With no probe the list stays empty.
    if (probe_)
        for (const std::string& name : probe_->list_serial_ports()) CB_Com->addItem(qtext(name));
    // The first port found is selected. An empty list leaves no selection and an empty text to
    // type into.
    CB_Com->setCurrentIndex(CB_Com->count() > 0 ? 0 : -1);
}

void TFBootSer::Btn_COM_ListClick() { update_ComPort(); }

void TFBootSer::Btn_NextClick() {
    // The trimmed text is checked, not the selection, so a typed device path passes and a blank
    // one shows text 89.
    if (CB_Com->currentText().trimmed().isEmpty()) {
        show_error_box(this, context_.text(89));
        return;
    }
    show_step(2);
}

void TFBootSer::Btn_UpdateClick() {
    const SerialUpdateOptions options = option_boxes().ticked();
    const auto launch = serial_update_launch(context_.profile, kNativePathStyle, utf8_from_path(context_.workspace),
                                             utf8_from_path(context_.master_folder), utf8_from_path(context_.project_folder),
                                             CB_Com->currentText().trimmed().toStdString(), options);
    // When serial_update_launch gives nothing, or no launcher is set, the click does nothing.
    if (!launch || !launcher_) return;
    // Refused at the desk what the gateway would refuse, or take as done with nothing written.
    if (const auto refusal = serial_update_refusal(context_.profile, path_from_utf8(launch->arguments[5]),
                                                   context_.project_folder / "bin", options)) {
        // A refusal, judged from the launch's sixth argument read back as a path and from the
        // project's bin folder, is shown as text and nothing is started.
        show_error_box(this, serial_refusal_text(context_.text_source(), *refusal));
        return;
    }
    QStringList arguments;
    // Each argument is converted on its own, so a path containing blanks stays one argument.
    for (const std::string& a : launch->arguments) arguments << qtext(a);
    // The outcome is not examined: the loader shows it in its own window.
    launcher_(qtext(launch->program), arguments, 0);
}

}  // namespace gatecraft
