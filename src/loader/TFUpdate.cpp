// The loader window: status lines, progress bar and the two timers.
#include "loader/TFUpdate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <iostream>

#include "common/messages_qt.h"
#include "common/platform_console.h"
#include "loader/tarm_ser_qt.h"

namespace gatecraft::loader {

// Builds the window: a version label, the service panel and the automatic panel, whose grid has a
// caption and text label per status line in rows 0 to 2, the progress bar in row 3 and the
// transfer label in row 4, both across two columns. Only the panel of the mode is visible. In
// automatic mode the single-shot timer starts the run 300 ms later, from the event loop rather
// than inside the constructor.
TFUpdate::TFUpdate(LoaderMode mode, LoaderArguments args, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), printer_(std::cerr, platform::stderr_is_terminal()) {
    setWindowTitle(qtext(kLoaderCaption));
    auto* root = new QVBoxLayout(this);
    auto* version = new QLabel(qtext(kLoaderVersion), this);
    version->setObjectName("L_Version");
    root->addWidget(version, 0, Qt::AlignRight);

    // The service panel holds no usable control.
    auto* service = new QWidget(this);
    service->setObjectName("P_Service");
    service->setMinimumSize(320, 120);
    root->addWidget(service);

    auto* automatic = new QWidget(this);
    automatic->setObjectName("P_Auto");
    auto* grid = new QGridLayout(automatic);
    int row = 0;
    // Only these three lines get a label in status_; show_status, explain and status_text_of look
    // lines up with at(), which throws for any other.
    for (StatusLine line : {StatusLine::Init, StatusLine::Firmware, StatusLine::Project}) {
        auto* caption = new QLabel(qtext(line_label(line)), automatic);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        auto* text = new QLabel(automatic);
        text->setFont(bold);
        text->setMinimumWidth(220);
        grid->addWidget(caption, row, 0);
        grid->addWidget(text, row, 1);
        status_[line] = text;
        ++row;
    }
    progress_ = new QProgressBar(automatic);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    grid->addWidget(progress_, row, 0, 1, 2);
    L_Transfer = new QLabel(automatic);
    L_Transfer->setObjectName("L_Transfer");
    grid->addWidget(L_Transfer, row + 1, 0, 1, 2);
    root->addWidget(automatic);

    T_Avvio_Auto = new QTimer(this);
    T_Avvio_Auto->setSingleShot(true);
    T_Avvio_Auto->setInterval(300);
    connect(T_Avvio_Auto, &QTimer::timeout, this, [this] { Auto_Update_Run(); });
    // Repeats every 100 ms once start_progress_timer starts it, and stops itself in T_AutoTimer.
    T_Auto = new QTimer(this);
    T_Auto->setInterval(100);
    connect(T_Auto, &QTimer::timeout, this, [this] { T_AutoTimer(); });

    const bool automatic_mode = mode == LoaderMode::Automatic;
    service->setVisible(!automatic_mode);
    automatic->setVisible(automatic_mode);
    if (automatic_mode) T_Avvio_Auto->start();
}

TFUpdate::~TFUpdate() {
    // The worker is stopped before the unique_ptr destroys it.
    if (worker_) worker_->stop();
}

QString TFUpdate::status_text_of(StatusLine line) const { return status_.at(line)->text(); }
int TFUpdate::progress_value() const { return progress_->value(); }
QString TFUpdate::transfer_text() const { return L_Transfer->text(); }

bool TFUpdate::succeeded() const {
    // A run cut short by closing ends with a line still waiting or in progress.
    if (!finished_) return false;
    // Only lines that were shown are checked, so a finished run that showed no line counts as a
    // success.
    for (const auto& [line, status] : shown_)
        if (!status_is_success(status)) return false;
    return true;
}

void TFUpdate::Auto_Update_Run() {
    running_ = true;
    // Auto_Update runs to its end here; its waits nest local event loops, so the window keeps
    // repainting and can be closed meanwhile.
    Auto_Update(args_, *this);
    running_ = false;
    // Set before close(), so succeeded() can report the run once the window is gone.
    finished_ = true;
    std::cout << "Update finished" << std::endl;
    // Skipped when the user already closed the window, which would otherwise be closed twice.
    if (args_.close_when_done && !closing_) close();
}

void TFUpdate::T_AutoTimer() {
    // Without a worker there is nothing to follow, so the timer stops itself.
    if (!worker_) {
        T_Auto->stop();
        return;
    }
    progress_->setValue(worker_->engine().progress());
    if (transferring_) show_transfer();
    // Once the engine is idle, wait_over ends the loop that wait_transfer entered.
    if (worker_->engine().idle()) {
        T_Auto->stop();
        printer_.finish();
        emit wait_over();
    }
}

void TFUpdate::show_transfer() {
    if (!worker_) return;
    const TransferProgress progress = worker_->engine().transfer_progress();
    L_Transfer->setText(QString::fromStdString(transfer_progress_text(transfer_line_, transfer_status_, progress)));
    printer_.show(transfer_line_, transfer_status_, progress);
}

void TFUpdate::show_status(StatusLine line, Status status) {
    QLabel* label = status_.at(line);
    label->setText(qtext(status_text(status)));
    const Rgb c = status_colour(status);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(c.red, c.green, c.blue));
    label->setPalette(palette);
    // shown_ is what succeeded() checks.
    shown_[line] = status;
    // Any status other than write or read in progress, on any line, ends the transfer display's
    // ticks.
    transferring_ = status == Status::WriteInProgress || status == Status::ReadInProgress;
    if (transferring_) {
        transfer_line_ = line;
        transfer_status_ = status;
        show_transfer();  // where it starts, before the first tick
    }
    std::cout << status_log_line(line, status) << std::endl;
    // Lets the label repaint while the run holds the event loop.
    QApplication::processEvents();
}

void TFUpdate::set_progress(int percent) { progress_->setValue(percent); }

ArmSerEngine& TFUpdate::start_worker(const std::string& port) {
    // Replaces any earlier worker; the engine returned belongs to worker_.
    worker_ = std::make_unique<Tarm_SER>(port);
    worker_->start();
    return worker_->engine();
}

// The window stays alive in a local event loop that ends on the event waited
// for (the time, the end of the transfer) or on the window closing; nothing
// polls or sleeps.
void TFUpdate::wait_for_event(int timeout_ms) {
    // Once closing, every wait returns at once so the run unwinds to its end.
    if (closing_) return;
    QEventLoop loop;
    connect(this, &TFUpdate::wait_over, &loop, &QEventLoop::quit);
    // A timeout of -1 waits only for wait_over.
    if (timeout_ms >= 0) QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TFUpdate::wait_ms(int ms) { wait_for_event(ms); }

void TFUpdate::start_progress_timer() { T_Auto->start(); }

void TFUpdate::wait_transfer() {
    // With the progress timer stopped there is no tick to emit wait_over, so waiting would never
    // end.
    if (T_Auto->isActive()) wait_for_event(-1);
}

void TFUpdate::explain(StatusLine line, const std::string& why) {
    std::cout << line_label(line) << ' ' << why << std::endl;
    // The reason is also kept as the line's tooltip.
    status_.at(line)->setToolTip(QString::fromStdString(why));
}

LocalTime TFUpdate::now() { return local_time_now(); }

void TFUpdate::closeEvent(QCloseEvent* event) {
    // Closing during a transfer: the worker abandons it and closes its files;
    // the run then ends at its next wait.
    closing_ = true;
    T_Auto->stop();
    if (worker_) worker_->stop();
    // Ends any local event loop the run is waiting in.
    emit wait_over();
    event->accept();
}

}  // namespace gatecraft::loader
