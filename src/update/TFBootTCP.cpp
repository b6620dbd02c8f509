// The Ethernet update window.
#include "common/utf8_path.h"
#include "update/TFBootTCP.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/button_row_qt.h"
#include "common/error.h"
#include "common/messages_qt.h"
#include "common/process_qt.h"
#include "common/title_strip_qt.h"
#include "common/window_context.h"
#include "update/netloader_job.h"
#include "update/update_window_qt.h"

namespace gatecraft {

namespace {

// The timer steps the ping loop every 10 ms while the loop runs.
constexpr int kPingTickMs = 10;
// Texts added to the table for Netloader that cannot start a new update.
constexpr int kTextNetloaderStillRunning = 820;
constexpr int kTextNetloaderNotStarted = 821;
constexpr int kTextJobFileWritten = 822;
// The verdict label uses the first colour for a found device and the second for every other
// verdict.
const QColor kFoundColour(0, 128, 0);
const QColor kNotFoundColour(255, 0, 0);

QLineEdit* ip_box(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(QStringLiteral("0"), parent);
    e->setObjectName(QLatin1String(name));
    // Each box starts at "0" and holds at most three characters, one part of the address.
    e->setMaxLength(3);
    e->setFixedWidth(48);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

}  // namespace

// The default launcher reads this window's wait_ms_ and netloader_ at each call, so it must not
// outlive the window. engine_ is built on *ping_.
TFBootTCP::TFBootTCP(const WindowContext& context, std::string& remembered_ip, QWidget* parent)
    : QDialog(parent),
      context_(context),
      remembered_ip_(remembered_ip),
      ping_(make_system_ping()),
      engine_(std::make_unique<PingEngine>(*ping_)),
      ping_timer_(new QTimer(this)),
      launcher_([this](const QString& program, const QStringList& arguments, quint8 tipo) {
          return Start_Program(program, arguments, tipo, wait_ms_, &netloader_);
      }) {
    setObjectName(QStringLiteral("TFBootTCP"));
    auto* root = new QVBoxLayout(this);

    // FormCreate
    auto* title = new TitleStrip(shown_software_code(context_.software_code, context_.profile), this,
                                 {.caption_below = true});
    L_SW_Code = title->L_SW_Code;
    L_SW_Desc = title->L_Caption;
    L_SW_Desc->setObjectName(QStringLiteral("L_SW_Desc"));
    root->addWidget(title);

    L_IP_Address = new QLabel(this);
    root->addWidget(L_IP_Address);
    auto* ip_row = new QHBoxLayout;
    E_IP1 = ip_box(this, "E_IP1");
    E_IP2 = ip_box(this, "E_IP2");
    E_IP3 = ip_box(this, "E_IP3");
    E_IP4 = ip_box(this, "E_IP4");
    const std::array<QLineEdit*, 4> boxes{E_IP1, E_IP2, E_IP3, E_IP4};
    for (size_t i = 0; i < boxes.size(); ++i) {
        ip_row->addWidget(boxes[i]);
        // A dot label follows each box that has a slot in L_Dots, so the dots sit between the
        // boxes.
        if (i < L_Dots.size()) {
            L_Dots[i] = new QLabel(QStringLiteral("."), this);
            ip_row->addWidget(L_Dots[i]);
        }
    }
    ip_row->addStretch(1);
    root->addLayout(ip_row);
    // Only the first three boxes get the filter, since only they have a box to move on to.
    for (QLineEdit* e : {E_IP1, E_IP2, E_IP3}) e->installEventFilter(this);

    L_Ping = new QLabel(this);
    Btn_Ping = flat_button(this, "Btn_Ping");
    LPing = new QLabel(this);
    LPing->setObjectName(QStringLiteral("LPing"));
    QFont bold = LPing->font();
    bold.setBold(true);
    LPing->setFont(bold);
    auto* ping_row = new QHBoxLayout;
    ping_row->addWidget(L_Ping);
    ping_row->addWidget(Btn_Ping);
    ping_row->addWidget(LPing, 1);
    root->addLayout(ping_row);

    const UpdateOptionBoxes options = add_update_option_boxes(this, root);
    L_Options = options.L_Options;
    CB_Firmware = options.CB_Firmware;
    CB_Read_Firm = options.CB_Read_Firm;
    CB_Conf = options.CB_Conf;
    CB_Read_Conf = options.CB_Read_Conf;

    root->addStretch(1);
    Btn_Cancel = flat_button(this, "Btn_Cancel");
    Btn_Next = flat_button(this, "Btn_Next");
    Btn_Update = flat_button(this, "Btn_Update");
    root->addLayout(right_aligned_row({Btn_Cancel, Btn_Next, Btn_Update}));

    ping_timer_->setInterval(kPingTickMs);
    connect(ping_timer_, &QTimer::timeout, this, [this] { ping_step(); });
    connect(Btn_Ping, &QPushButton::clicked, this, [this] { LbButton1Click(); });
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Next, &QPushButton::clicked, this, [this] { LbButton2Click(); });
    connect(Btn_Update, &QPushButton::clicked, this, [this] { LbButton4Click(); });
    // Set_Lang runs last because it writes texts into every widget made above, and it also reads
    // engine_ for the verdict.
    Set_Lang();
}

// Aborting ends a ping loop that is still running before engine_ is destroyed.
TFBootTCP::~TFBootTCP() { engine_->abort(); }

void TFBootTCP::set_ping(std::unique_ptr<PingAdapter> ping) {
    // The old loop is aborted and the timer stopped before the adapter is replaced. A new engine
    // is then built on the new adapter, so no tick steps a loop across the swap.
    engine_->abort();
    ping_timer_->stop();
    ping_ = std::move(ping);
    engine_ = std::make_unique<PingEngine>(*ping_);
}

void TFBootTCP::set_launcher(Launcher launcher) { launcher_ = std::move(launcher); }

void TFBootTCP::Set_Lang() {
    const TextSource& t = context_.text_source();
    setWindowTitle(qtext(t[57]));
    L_SW_Desc->setText(qtext(t[57]));
    // The address caption is text 58 followed by the device name that the profile gives.
    L_IP_Address->setText(qtext(t[58] + std::string(ethernet_device_literal(context_.profile))));
    L_Ping->setText(qtext(t[59]));
    Btn_Ping->setText(qtext(t[60]));
    Btn_Cancel->setText(qtext(t[61]));
    Btn_Next->setText(qtext(t[62]));
    option_boxes().set_texts(t, 63);
    Btn_Update->setText(qtext(t[68]));
    // A verdict on screen follows the language too.
    const int verdict = ping_verdict_text(engine_->verdict());
    // Only a label that already shows something is relabelled. A negative text number means the
    // verdict has no text.
    if (!LPing->text().isEmpty() && verdict >= 0) LPing->setText(qtext(t[verdict]));
}

void TFBootTCP::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFBootTCP::FormShow() {
    show_step(1);
    // A remembered address that Valid_IP accepts fills the four boxes; otherwise the boxes keep
    // what they hold.
    if (const auto parts = Valid_IP(remembered_ip_)) {
        const std::array<QLineEdit*, 4> boxes{E_IP1, E_IP2, E_IP3, E_IP4};
        for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->setText(qtext((*parts)[i]));
    }
    LPing->clear();
    // The label and the found flag are cleared on every showing, so Next needs a new ping after
    // the window reopens.
    device_found_ = false;
}

UpdateOptionBoxes TFBootTCP::option_boxes() const {
    return {L_Options, CB_Firmware, CB_Read_Firm, CB_Conf, CB_Read_Conf};
}

void TFBootTCP::show_step(int step) {
    const bool first = step == 1;
    // Step 1 shows the address, ping, Cancel and Next widgets. Any other step shows only the
    // option boxes and Update.
    for (QWidget* w : std::initializer_list<QWidget*>{L_IP_Address, E_IP1, E_IP2, E_IP3, E_IP4, L_Dots[0],
                                                      L_Dots[1], L_Dots[2], L_Ping, Btn_Ping, LPing, Btn_Cancel,
                                                      Btn_Next})
        w->setVisible(first);
    option_boxes().set_visible(!first);
    Btn_Update->setVisible(!first);
    adjustSize();
}

bool TFBootTCP::eventFilter(QObject* watched, QEvent* event) {
    // A "." ends a number: it moves on to the next box instead of being typed.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QStringLiteral(".")) {
        // Each of the first three boxes moves on to the box after it. Any other watched object
        // gets null and falls through to the base filter.
        QLineEdit* next = watched == E_IP1 ? E_IP2 : watched == E_IP2 ? E_IP3 : watched == E_IP3 ? E_IP4 : nullptr;
        if (next) {
            if (next->isEnabled() && next->isVisible()) {
                next->setFocus();
                next->selectAll();
            }
            // The dot is swallowed even when the next box cannot take the focus.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TFBootTCP::host() const {
    return E_IP1->text() + '.' + E_IP2->text() + '.' + E_IP3->text() + '.' + E_IP4->text();
}

void TFBootTCP::LbButton1Click() {
    if (engine_->running()) return;  // one loop at a time
    // Only the flag goes: the last verdict stays on screen until the new one.
    device_found_ = false;
    // The clock restarts so that the engine measures time from this click.
    clock_.start();
    const PingVerdict verdict = engine_->start(host().toStdString(), clock_.elapsed());
    // The timer runs only while the engine reports Running. A verdict returned by start itself is
    // shown at once.
    if (verdict == PingVerdict::Running) ping_timer_->start();
    else show_verdict(verdict);
}

void TFBootTCP::ping_step() {
    const PingVerdict verdict = engine_->step(clock_.elapsed());
    if (verdict == PingVerdict::Running) {
        // How far the loop has got, until its verdict takes the label's place.
        constexpr int kTextPingAnswered = 922;
        const QString shown = qtext(ping_progress_text(engine_->progress(clock_.elapsed()), context_.text(kTextPingAnswered)));
        // The text is set only when it changes, which spares a redraw on every 10 ms tick.
        if (LPing->text() != shown) LPing->setText(shown);
        return;
    }
    ping_timer_->stop();
    show_verdict(verdict);
}

void TFBootTCP::show_verdict(PingVerdict verdict) {
    // Only Found sets the flag that lets Next continue.
    device_found_ = verdict == PingVerdict::Found;
    LPing->setText(qtext(context_.text(ping_verdict_text(verdict))));
    QPalette palette = LPing->palette();
    palette.setColor(QPalette::WindowText, device_found_ ? kFoundColour : kNotFoundColour);
    LPing->setPalette(palette);
    // The engine's error appears as a tooltip only for Error; any other verdict clears an old
    // tooltip.
    if (verdict == PingVerdict::Error) LPing->setToolTip(qtext(engine_->error()));
    else LPing->setToolTip(QString());
}

void TFBootTCP::LbButton2Click() {
    // Without a Found verdict since the last showing or ping, text 72 is shown and the window
    // stays on step 1.
    if (!device_found_) {
        show_error_box(this, context_.text(72));
        return;
    }
    show_step(2);
    // The address is written back to the caller's string, which FormShow uses to fill the boxes
    // when the window opens again.
    remembered_ip_ = host().toStdString();
}

void TFBootTCP::LbButton4Click() {
    // Profiles without a Netloader job do nothing on Update.
    if (!has_netloader_job(context_.profile)) return;
    // The job file must not change under a loader that still reads it.
    if (netloader_running()) {
        show_error_box(this, context_.text(kTextNetloaderStillRunning));
        return;
    }
    NetloaderJobInput job;
    job.profile = context_.profile;
    job.style = kNativePathStyle;
    job.ip_address = host().toStdString();
    job.master_folder = utf8_from_path(context_.master_folder);
    job.project_folder = utf8_from_path(context_.project_folder);
    job.options = option_boxes().ticked();
    try {
        // When Compile_XML_Parameter throws, its message is shown and nothing is launched.
        Compile_XML_Parameter(job, context_.workspace);
    } catch (const Error& e) {
        show_error_box(this, e.what());
        return;
    }
    const QString program = qtext(netloader_program(utf8_from_path(context_.workspace), kNativePathStyle));
    // Netloader is not delivered with the configurator: say so rather than do nothing.
    if (!QFileInfo(program).isFile() || !launcher_ || !launcher_(program, {}, 0)) {
        show_error_box(this, context_.text(kTextNetloaderNotStarted) + "\n" + program.toStdString() + "\n" +
                                 context_.text(kTextJobFileWritten));
    }
}

void TFBootTCP::done(int result) {
    // Closing the window ends a ping loop still running.
    engine_->abort();
    ping_timer_->stop();
    QDialog::done(result);
}

}  // namespace gatecraft
