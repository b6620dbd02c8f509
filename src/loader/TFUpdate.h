// TFUpdate: Romloader7410's one window. In automatic mode it runs the update
// given on the command line and shows its three status lines and the progress
// of the running transfer; with no arguments it shows the empty service panel.
#pragma once

#include <QWidget>
#include <map>
#include <memory>

#include "loader/auto_update.h"
#include "loader/transfer_progress.h"

class QLabel;
class QProgressBar;
class QTimer;

namespace gatecraft::loader {

class Tarm_SER;

class TFUpdate : public QWidget, private AutoUpdateHost {
    Q_OBJECT
public:
    TFUpdate(LoaderMode mode, LoaderArguments args, QWidget* parent = nullptr);
    ~TFUpdate() override;

    // The status line as shown (for tests and screenshots).
    QString status_text_of(StatusLine line) const;
    int progress_value() const;
    // The running transfer's bytes, percent and time left, as shown under the bar.
    QString transfer_text() const;
    // The run is over and every line ended with "OK" or "Not Used".
    bool succeeded() const;

signals:
    // A wait of the run is over: the transfer ended, or the window is closing.
    void wait_over();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Auto_Update_Run();
    void T_AutoTimer();

    // AutoUpdateHost
    void show_status(StatusLine line, Status status) override;
    void set_progress(int percent) override;
    ArmSerEngine& start_worker(const std::string& port) override;
    void wait_ms(int ms) override;
    void start_progress_timer() override;
    void wait_transfer() override;
    bool closing() const override { return closing_; }
    LocalTime now() override;
    void explain(StatusLine line, const std::string& why) override;
    void wait_for_event(int timeout_ms);
    void show_transfer();

    LoaderArguments args_;
    std::map<StatusLine, QLabel*> status_;
    QProgressBar* progress_ = nullptr;
    QLabel* L_Transfer = nullptr;
    // The line whose file is being written or read back, while one is.
    bool transferring_ = false;
    StatusLine transfer_line_ = StatusLine::Init;
    Status transfer_status_ = Status::Waiting;
    TransferProgressPrinter printer_;
    QTimer* T_Avvio_Auto = nullptr;
    QTimer* T_Auto = nullptr;
    std::unique_ptr<Tarm_SER> worker_;
    std::map<StatusLine, Status> shown_;
    bool closing_ = false;
    bool running_ = false;
    bool finished_ = false;
};

}  // namespace gatecraft::loader
