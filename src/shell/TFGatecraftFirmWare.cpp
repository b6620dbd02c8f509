// The main window: see TFGatecraftFirmWare.h.
#include "shell/TFGatecraftFirmWare.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <system_error>

#include "common/error.h"
#include "common/profile.h"
#include "common/utf8_path.h"
#include "report/commissioning_report.h"
#include "report/report_pdf_qt.h"
#include "compiler/compile_bin.h"
#include "localisation/language_file.h"
#include "shell/TFNew_Project.h"
#include "shell/TFOpenConf.h"
#include "network/TFMeter_Bus.h"
#include "parameters/TFParGen.h"
#include "live/TFLive_Values.h"
#include "update/TFCompare_Device.h"
#include "scan/TFScanDecode.h"
#include "scan/scan_station_qt.h"
#include "update/TFBootSer.h"
#include "update/TFBootTCP.h"
#include "shell/TFAbout.h"
#include "shell/TFSoftOptions.h"
#include "shell/version_check_qt.h"
#include "common/messages_qt.h"
#include "common/title_strip_qt.h"
#include "shell/projects.h"
#include "shell/shell_state.h"

namespace gatecraft {
namespace fs = std::filesystem;

namespace {

// Show_Update_Notice replaces this first interval with kNextUpdateCheckMs after the first answer
// arrives.
constexpr int kFirstUpdateCheckMs = 60000;     // one minute after start
constexpr int kNextUpdateCheckMs = 7200000;    // then every two hours
// This many of the eight step labels are shown, and only when the profile is known.
constexpr int kVisibleStepRows = 4;
// The commissioning report's button and its verdicts.
constexpr int kTextReport = 910;
// Both verdict texts are used as prefixes: the success text before the written file's path, the
// failure text before the error message.
constexpr int kTextReportWritten = 926;
constexpr int kTextReportNotWritten = 927;
constexpr int kTextCompareDevice = 890;      // the button of the device-against-project window

// Step buttons share a 190 by 34 minimum size so the rows line up. Their captions are filled in
// later by Set_Lang.
QPushButton* step_button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(190, 34);
    return b;
}

// Tool buttons are flat 34-pixel squares showing an icon from the current style; FormCreate places
// them in the title strip.
QPushButton* tool_button(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setFlat(true);
    b->setFixedSize(34, 34);
    return b;
}

}  // namespace

// The order matters: FormCreate loads the state and texts, and every window that Create_Windows
// builds reads them while it is constructed.
TFGatecraftFirmWare::TFGatecraftFirmWare(AppState& state, const fs::path& workspace, int profile,
                                         QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("TFGatecraftFirmWare"));
    FormCreate(workspace, profile);
    Create_Windows();
}

TFGatecraftFirmWare::~TFGatecraftFirmWare() = default;

void TFGatecraftFirmWare::FormCreate(const fs::path& workspace, int profile) {
    // 1-2: the window's controls; the text table starts with the built-in texts.
    Title = new TitleStrip(std::string(), this, kBandTitle);
    // These two members point to the strip's own labels; no new widgets are created here.
    L_SW_Code = Title->L_SW_Code;
    L_SW_Desc = Title->L_Caption;
    L_SW_Desc->setObjectName(QStringLiteral("L_SW_Desc"));
    Btn_Info = tool_button(this, "Btn_Info", QStyle::SP_MessageBoxInformation);
    Btn_Opz = tool_button(this, "Btn_Opz", QStyle::SP_FileDialogDetailedView);
    Btn_Close = tool_button(this, "Btn_Close", QStyle::SP_DialogCloseButton);
    for (QPushButton* b : {Btn_Info, Btn_Opz, Btn_Close}) Title->layout()->addWidget(b);

    L_Begin = new QLabel(this);
    L_Begin->setObjectName(QStringLiteral("L_Begin"));
    QFont bold = L_Begin->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    L_Begin->setFont(bold);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame_Conf"));
    frame->setFrameShape(QFrame::StyledPanel);
    L_Name_Conf = new QLabel(frame);
    L_Name_Conf->setObjectName(QStringLiteral("L_Name_Conf"));
    L_Name_Conf_L2 = new QLabel(frame);
    L_Name_Conf_L2->setObjectName(QStringLiteral("L_Name_Conf_L2"));
    QFont project_font = L_Name_Conf_L2->font();
    project_font.setBold(true);
    L_Name_Conf_L2->setFont(project_font);
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->addWidget(L_Name_Conf);
    frame_layout->addWidget(L_Name_Conf_L2);

    Btn_New = step_button(this, "Btn_New");
    Btn_Open = step_button(this, "Btn_Open");
    Btn_Prm_Gen = step_button(this, "Btn_Prm_Gen");
    Btn_MBus = step_button(this, "Btn_MBus");
    Btn_CreateBin = step_button(this, "Btn_CreateBin");
    Btn_ScanDecode = step_button(this, "Btn_ScanDecode");
    Btn_Live_Values = step_button(this, "Btn_Live_Values");
    Btn_Report = step_button(this, "Btn_Report");
    Btn_Compare_Device = step_button(this, "Btn_Compare_Device");
    Btn_ScanDecode->setText(QStringLiteral("Scan && Decode"));  // fixed, not translated

    auto* steps = new QGridLayout;
    steps->setHorizontalSpacing(12);
    // All eight step labels are created, hidden, in rows 0 to 7 of column 0. Only the first
    // kVisibleStepRows are shown later, and only for a known profile.
    for (int i = 0; i < 8; ++i) {
        L_Step[i] = new QLabel(this);
        L_Step[i]->setObjectName(QStringLiteral("L_Step_%1").arg(i + 1));
        L_Step[i]->setFont(bold);
        L_Step[i]->hide();
        steps->addWidget(L_Step[i], i, 0);
    }
    // Step rows: 1 new/open project, 2 communication settings, 3 the network
    // (edited or scanned), 4 update the device.
    auto row = [&](int r, std::initializer_list<QPushButton*> buttons) {
        // Each row's buttons sit left-aligned in column 1 of grid row r, with a stretch after them
        // to take the spare width.
        auto* h = new QHBoxLayout;
        for (QPushButton* b : buttons) h->addWidget(b);
        h->addStretch(1);
        steps->addLayout(h, r, 1);
    };
    row(0, {Btn_New, Btn_Open});
    row(1, {Btn_Prm_Gen});
    row(2, {Btn_MBus, Btn_ScanDecode});
    row(3, {Btn_CreateBin, Btn_Live_Values, Btn_Report, Btn_Compare_Device});

    L_Orvane = new QLabel(this);
    L_Orvane->setObjectName(QStringLiteral("L_Orvane"));
    // The "#" target is never followed. linkActivated calls L_OrvaneClick, which takes the real
    // address from the profile.
    L_Orvane->setText(QStringLiteral("<a href=\"#\">Orvane</a>"));
    L_Orvane->setCursor(Qt::PointingHandCursor);
    LL_Update = new QLabel(this);
    LL_Update->setObjectName(QStringLiteral("LL_Update"));
    // The label uses rich text because its content is HTML from update_link_html. It stays hidden
    // until a timed check reports a newer version.
    LL_Update->setTextFormat(Qt::RichText);
    LL_Update->hide();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(L_Orvane);
    bottom->addStretch(1);
    bottom->addWidget(LL_Update);

    QVBoxLayout* body = body_below_strip(this, Title);
    body->setSpacing(10);
    body->addWidget(L_Begin);
    body->addWidget(frame);
    body->addLayout(steps);
    body->addStretch(1);
    body->addLayout(bottom);

    Timer_Update = new QTimer(this);
    Timer_Update->setObjectName(QStringLiteral("Timer_Update"));
    // The timer is only given its interval here; Apply_Update_Timer starts it once start_up has
    // loaded the settings.
    Timer_Update->setInterval(kFirstUpdateCheckMs);

    // The link and the network button start hidden, so an unknown profile never shows them. The
    // scan button also needs the profile's own flag.
    L_Orvane->hide();
    Btn_MBus->hide();
    const ProfileInfo* info = find_profile(profile);
    Btn_ScanDecode->setVisible(info && info->scan_decode_button);

    // 3: four step rows in every known profile; steps 5 to 8 are never shown.
    if (info) {
        for (int i = 0; i < kVisibleStepRows; ++i) L_Step[i]->show();
        L_Orvane->setVisible(info->maker_link);
        Btn_MBus->show();
    }

    // 4-9: workspace, settings, identity, text table, remembered project.
    start_up(state_, workspace, profile);
    // These steps need start_up to have run first: the timer decision and the three title texts
    // all come from the state it loaded.
    Apply_Update_Timer();
    setWindowTitle(qtext(state_.window_title));
    L_SW_Code->setText(qtext(state_.software_code));
    L_SW_Desc->setText(qtext(state_.model_description));
    Show_Project_Labels();

    // 11: this window's texts; the file paths were set with the project.
    Set_Lang();

    // Open_Report calls this. A cancelled save dialog gives an empty path, which Open_Report
    // treats as nothing to do.
    choose_report_file = [this](const fs::path& suggested) {
        const QString file = QFileDialog::getSaveFileName(this, qtext(state_.texts[kTextReport]),
                                                          qtext(utf8_from_path(suggested)), "PDF (*.pdf)");
        return file.isEmpty() ? fs::path() : path_from_utf8(file.toStdString());
    };

    // The eleven buttons share Btn_Click. Each lambda captures its button's pointer, so Btn_Click
    // tells the buttons apart by identity; Btn_Compare_Device is wired the same way just below.
    const std::array<QPushButton*, 11> buttons{Btn_New,       Btn_Open,       Btn_Close,      Btn_Info,
                                               Btn_Opz,       Btn_Prm_Gen,    Btn_MBus,       Btn_CreateBin,
                                               Btn_ScanDecode, Btn_Live_Values, Btn_Report};
    for (QPushButton* b : buttons) {
        connect(b, &QPushButton::clicked, this, [this, b] { Btn_Click(b); });
    }
    connect(Btn_Compare_Device, &QPushButton::clicked, this, [this] { Btn_Click(Btn_Compare_Device); });
    connect(Timer_Update, &QTimer::timeout, this, &TFGatecraftFirmWare::Timer_UpdateTimer);
    // The options window is handed this same checker in Create_Windows, so finished also fires for
    // its checks. timed_check_pending_ tells the two kinds apart.
    Version_Check = new VersionCheck(profile, this);
    connect(Version_Check, &VersionCheck::finished, this, &TFGatecraftFirmWare::Show_Update_Notice);
    connect(L_Orvane, &QLabel::linkActivated, this, [this] { L_OrvaneClick(); });
    // The clicked link's target from the notice's HTML is opened as it stands.
    connect(LL_Update, &QLabel::linkActivated, this, &TFGatecraftFirmWare::LL_UpdateLinkClick);

}

void TFGatecraftFirmWare::Create_Windows() {
    // The other windows in their creation order. Each reads the software code
    // and the texts that FormCreate has just put in place.
    FNew_Project = new TFNew_Project(state_, this);
    FOpenConf = new TFOpenConf(state_, this);
    FAbout = new TFAbout(state_, this);
    FSoftOptions = new TFSoftOptions(state_, [this] { Change_Language(); }, Version_Check, this);
    FParGen = new TFParGen(state_, this);
    FMeter_Bus = new TFMeter_Bus(state_, this);  // owns TFNewIDNode
    FBootSer = new TFBootSer(state_, this);
    FBootTCP = new TFBootTCP(state_, state_.ip_address, this);
    FLive_Values = new TFLive_Values(state_, this);
    FCompare_Device = new TFCompare_Device(state_, this);
    // The scan window with its engine, and its dialogs (TFInsertKeyWireless,
    // TFScanModbusStart, TFModbusStartAdd_SD), which it owns.
    scan_station_ = std::make_unique<scan::ScanStation>();
    FScanDecode = new TFScanDecode(state_, scan_station_->port(), state_.scan_results, this);
}

// The window is centred only at its first showing. Later showings keep wherever the user moved it.
void TFGatecraftFirmWare::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (centred_) return;
    centred_ = true;
    if (QScreen* screen = QApplication::primaryScreen()) {
        // The window's centre is placed on the available area's centre. For example, a 1920×1040
        // area and a 520×400 window give a top-left of about (700, 320).
        move(screen->availableGeometry().center() - rect().center());
    }
}

// Every text comes from the table by a fixed number. label_text is applied only to the heading,
// the step labels and the project captions.
void TFGatecraftFirmWare::Set_Lang() {
    const TextTable& t = state_.texts;
    L_Begin->setText(qtext(label_text(t[0])));
    for (int i = 0; i < 8; ++i) L_Step[i]->setText(qtext(label_text(t[1 + i])));
    Btn_Info->setToolTip(qtext(t[12]));
    Btn_Opz->setToolTip(qtext(t[13]));
    Btn_Close->setToolTip(qtext(t[14]));
    Btn_New->setText(qtext(t[15]));
    Btn_Open->setText(qtext(t[16]));
    Btn_CreateBin->setText(qtext(t[17]));
    Btn_Live_Values->setText(qtext(t[800]));
    Btn_Report->setText(qtext(t[kTextReport]));
    Btn_Compare_Device->setText(qtext(t[kTextCompareDevice]));
    Btn_Prm_Gen->setText(qtext(t[20]));
    Btn_MBus->setText(qtext(t[21]));
    Show_Project_Labels();
    // A fixed size that follows the texts, so a longer language is not cut off.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(sizeHint().expandedTo(QSize(520, 0)));
}

// The options window calls this through the callback given to it in Create_Windows, after the
// texts have changed.
void TFGatecraftFirmWare::Change_Language() {
    // The order in which every window takes the new texts.
    Set_Lang();
    FBootSer->Set_Lang();
    FBootTCP->Set_Lang();
    FNew_Project->Set_Lang();
    FOpenConf->Set_Lang();
    FSoftOptions->Set_Lang();
    FParGen->Set_Lang();
    FMeter_Bus->Set_Lang();  // and the paste dialog's
    FScanDecode->Set_Lang();  // and its dialogs'
    FCompare_Device->Set_Lang();
}

// With a project open, the frame shows caption t[11] over the project's name; otherwise it shows
// the two fixed texts t[9] and t[10].
void TFGatecraftFirmWare::Show_Project_Labels() {
    const TextTable& t = state_.texts;
    if (state_.project_open()) {
        L_Name_Conf->setText(qtext(label_text(t[11])));
        L_Name_Conf_L2->setText(qtext(state_.project_name));
    } else {
        L_Name_Conf->setText(qtext(label_text(t[9])));
        L_Name_Conf_L2->setText(qtext(label_text(t[10])));
    }
}

// start() restarts the count from now at the current interval, whether the timer was running or
// not.
void TFGatecraftFirmWare::Apply_Update_Timer() {
    if (update_timer_wanted(state_)) Timer_Update->start();
    else Timer_Update->stop();
}

// Set_Files and Save_Setting are thin members over the free functions, which work on the shared
// state.
void TFGatecraftFirmWare::Set_Files() { gatecraft::Set_Files(state_); }

void TFGatecraftFirmWare::Save_Setting() { gatecraft::Save_Setting(state_); }

void TFGatecraftFirmWare::closeEvent(QCloseEvent* event) {
    // FormClose: the settings are saved whatever the outcome of the run.
    try {
        Save_Setting();
    } catch (const Error& e) {
        show_error_box(this, e.what());
    }
    // The close goes ahead even after a failed save; the error has already been shown.
    event->accept();
}

// The first five buttons work without a project. Any other button with no project open only shows
// t[18].
void TFGatecraftFirmWare::Btn_Click(QPushButton* button) {
    if (button == Btn_New) {
        Create_New_Project();
    } else if (button == Btn_Open) {
        Open_Project();
    } else if (button == Btn_Close) {
        close();
    } else if (button == Btn_Info) {
        Open_About();
    } else if (button == Btn_Opz) {
        // The settings are saved and the timer re-applied only when the options dialog was
        // accepted.
        if (Open_SoftOptions()) {
            Save_Setting();
            Apply_Update_Timer();
        }
    } else if (!state_.project_open()) {
        show_error_box(this, state_.texts[18]);
    } else if (button == Btn_Prm_Gen) {
        Open_ParGen();
    } else if (button == Btn_MBus) {
        Open_Meter_Bus();
    } else if (button == Btn_CreateBin) {
        Update_Device();
    } else if (button == Btn_Live_Values) {
        Open_Live_Values();
    } else if (button == Btn_Report) {
        Open_Report();
    } else if (button == Btn_Compare_Device) {
        Open_Compare_Device();
    } else if (button == Btn_ScanDecode) {
        std::error_code ec;
        // An existing network file needs a yes to t[353] before the scan window opens. A failing
        // existence check sets ec and counts as no file.
        if (fs::exists(state_.mbus_file, ec) && !ask_yes_no(this, state_.texts[353])) return;
        const ProfileInfo* info = find_profile(state_.profile);
        // An unknown profile passes 0 as both the device code and the form type.
        Open_ScanDecode(info ? info->scan_device_code : 0, state_.mbus_file, info ? info->wireless_flag : 0);
    }
}

void TFGatecraftFirmWare::Create_New_Project() {
    // Only an accepted dialog refreshes the project labels.
    if (FNew_Project->exec() != QDialog::Accepted) return;
    Show_Project_Labels();
}

void TFGatecraftFirmWare::Open_Project() {
    if (FOpenConf->exec() != QDialog::Accepted) return;
    // An accepted dialog with an empty Name_Conf closes the current project; otherwise the named
    // project is opened.
    if (FOpenConf->Name_Conf.empty()) close_project(state_);
    else open_project(state_, FOpenConf->Name_Conf);
    Show_Project_Labels();
}

int TFGatecraftFirmWare::Select_Type_410() { return gatecraft::Select_Type_410(state_); }

void TFGatecraftFirmWare::Update_Device() {
    // The variant is asked for only on profiles that have variants, and 0 is used otherwise. It is
    // stored before compiling because Compile_Project reads state_.device_variant.
    const int variant = has_device_variant(state_.profile) ? Select_Type_410() : 0;
    state_.device_variant = variant;
    // A project that does not compile must not reach the gateway.
    if (!Compile_Project()) return;
    // The profile and the variant together pick the Ethernet or the serial updater.
    if (update_window_for(state_.profile, variant) == UpdateWindow::Ethernet) Open_BootTCP();
    else Open_BootSer();
}

// The timer is stopped so that a second check cannot start while one is still running.
void TFGatecraftFirmWare::Timer_UpdateTimer() {
    // The check runs in the background; its answer re-arms the timer.
    Timer_Update->stop();
    timed_check_pending_ = true;
    Version_Check->start();
}

void TFGatecraftFirmWare::Show_Update_Notice(bool newer) {
    if (!timed_check_pending_) return;  // the options window's own check leaves the notice alone
    timed_check_pending_ = false;
    if (newer) {
        // The notice's HTML comes from the profile and text t[19]; its link goes to
        // LL_UpdateLinkClick.
        LL_Update->setText(qtext(update_link_html(state_.profile, state_.texts[19])));
        LL_Update->show();
    } else {
        LL_Update->hide();
    }
    // Every check after the first uses the two-hour interval.
    Timer_Update->setInterval(kNextUpdateCheckMs);
    // The options window may have turned the check off meanwhile.
    if (update_timer_wanted(state_)) Timer_Update->start();
}

void TFGatecraftFirmWare::L_OrvaneClick() {
    const std::string url = maker_home_url(state_.profile);
    // This is the same lookup as the About window's link; an empty address opens nothing.
    if (!url.empty()) QDesktopServices::openUrl(QUrl(qtext(url)));
}

// The argument is the href that linkActivated passes from the notice.
void TFGatecraftFirmWare::LL_UpdateLinkClick(const QString& link) { QDesktopServices::openUrl(QUrl(link)); }

// ---- Windows built elsewhere ------------------------------------------------------
// Each member tells listeners which window was asked for (tests follow the
// dispatch through it), then shows that window modally.

void TFGatecraftFirmWare::Open_About() {
    emit window_requested(QStringLiteral("TFAbout"));
    FAbout->exec();
}

bool TFGatecraftFirmWare::Open_SoftOptions() {
    emit window_requested(QStringLiteral("TFSoftOptions"));
    // Btn_Click saves the settings and re-applies the timer only when this returns true.
    return FSoftOptions->exec() == QDialog::Accepted;
}

void TFGatecraftFirmWare::Open_ParGen() {
    emit window_requested(QStringLiteral("TFParGen"));
    FParGen->exec();
}

void TFGatecraftFirmWare::Open_Meter_Bus() {
    emit window_requested(QStringLiteral("TFMeter_Bus"));
    FMeter_Bus->exec();
}

// Compiling builds the images and saves them to the project's bin folder. An Error from either
// step is shown and false is returned, so Update_Device opens no updater.
bool TFGatecraftFirmWare::Compile_Project() {
    emit window_requested(QStringLiteral("Compile_Bin"));
    try {
        const auto images = compiler::Compile_Bin(state_.project_folder, state_.profile, state_.device_variant);
        compiler::Save_Bin(images, compiler::bin_folder_of(state_.project_folder), state_.profile);
    } catch (const Error& e) {
        show_error_box(this, e.what());
        return false;
    }
    return true;
}

void TFGatecraftFirmWare::Open_BootSer() {
    emit window_requested(QStringLiteral("TFBootSer"));
    FBootSer->exec();
}

void TFGatecraftFirmWare::Open_Live_Values() {
    emit window_requested(QStringLiteral("TFLive_Values"));
    // If FormShow returns false, nothing starts. Otherwise reading starts before exec blocks for
    // the dialog's lifetime.
    if (!FLive_Values->FormShow()) return;
    // Live while open, at the project's gateway address; Stop lets the user change it.
    FLive_Values->Btn_StartClick();
    FLive_Values->exec();
}

void TFGatecraftFirmWare::Open_Report() {
    emit window_requested(QStringLiteral("Report"));
    // The suggested file is the project name plus ".pdf" in the project folder, e.g. "Plant.pdf"
    // for a project named "Plant".
    const fs::path suggested = state_.project_folder / path_from_utf8(state_.project_name + ".pdf");
    const fs::path file = choose_report_file(suggested);
    if (file.empty()) return;
    try {
        report::ReportInput input;
        input.project_folder = state_.project_folder;
        input.profile = state_.profile;
        input.made_at = std::chrono::system_clock::now();
        // The report is built from the project folder, the profile and the current time, then
        // written. An Error from either step is shown after text t[927], and success after text
        // t[926].
        report::write_report_pdf(report::build_report(input, state_.texts), file);
    } catch (const Error& e) {
        show_error_box(this, state_.texts[kTextReportNotWritten] + e.what());
        return;
    }
    QMessageBox::information(this, windowTitle(), qtext(state_.texts[kTextReportWritten] + utf8_from_path(file)));
}

void TFGatecraftFirmWare::Open_Compare_Device() {
    emit window_requested(QStringLiteral("TFCompare_Device"));
    FCompare_Device->exec();
}

void TFGatecraftFirmWare::Open_BootTCP() {
    emit window_requested(QStringLiteral("TFBootTCP"));
    FBootTCP->exec();
}

void TFGatecraftFirmWare::Open_ScanDecode(int xml_code_dev, const fs::path& file_name_mbus, int form_type) {
    // The request carries the three arguments in order: code 5, file "a/b" and type 1 give
    // "TFScanDecode 5 a/b 1".
    emit window_requested(QStringLiteral("TFScanDecode %1 %2 %3")
                              .arg(xml_code_dev)
                              .arg(qtext(utf8_from_path(file_name_mbus)))
                              .arg(form_type));
    // The three values are set before exec, so the scan window already holds them when it is
    // shown.
    FScanDecode->XML_Code_Dev = xml_code_dev;
    FScanDecode->FileName_MBus = file_name_mbus;
    FScanDecode->Form_Type = form_type;
    FScanDecode->exec();
}

}  // namespace gatecraft
