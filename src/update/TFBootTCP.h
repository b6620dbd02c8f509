// TFBootTCP: the configurator's Ethernet update window. Step 1 asks for the
// gateway's IP address and pings it; step 2 picks what to write, writes the
// job file "Netloader.xml" into the workspace and starts the network loader,
// waiting for it to end.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "common/ping.h"
#include "update/ping_engine.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace gatecraft {

struct UpdateOptionBoxes;

class WindowContext;

class TFBootTCP : public QDialog {
    Q_OBJECT
public:
    // `remembered_ip` is the program settings' last IP address: it fills the
    // boxes when shown and takes the address that passed the ping on Next.
    TFBootTCP(const WindowContext& context, std::string& remembered_ip, QWidget* parent = nullptr);
    ~TFBootTCP() override;

    // Replaces the system's echo (tests).
    void set_ping(std::unique_ptr<PingAdapter> ping);
    // Replaces Start_Program (tests): returns false when the program could not start.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments, quint8 tipo)>;
    void set_launcher(Launcher launcher);
    // How long Execute waits for the network loader (150 s; tests shorten it).
    void set_wait_ms(int ms) { wait_ms_ = ms; }

    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* L_IP_Address = nullptr;
    QLineEdit* E_IP1 = nullptr;
    QLineEdit* E_IP2 = nullptr;
    QLineEdit* E_IP3 = nullptr;
    QLineEdit* E_IP4 = nullptr;
    std::array<QLabel*, 3> L_Dots{};
    QLabel* L_Ping = nullptr;
    QPushButton* Btn_Ping = nullptr;
    QLabel* LPing = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Next = nullptr;
    QLabel* L_Options = nullptr;
    QCheckBox* CB_Firmware = nullptr;
    QCheckBox* CB_Read_Firm = nullptr;
    QCheckBox* CB_Conf = nullptr;
    QCheckBox* CB_Read_Conf = nullptr;
    QPushButton* Btn_Update = nullptr;

    void Set_Lang();
    void LbButton1Click();  // Ping
    void LbButton2Click();  // Next
    void LbButton4Click();  // Execute update

    bool device_found() const { return device_found_; }
    bool pinging() const { return engine_->running(); }
    // A network loader started here still runs (after the wait gave up on it).
    bool netloader_running() const { return netloader_ && netloader_->state() != QProcess::NotRunning; }
    QString host() const;  // the four boxes joined by "."

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void show_step(int step);
    UpdateOptionBoxes option_boxes() const;
    void ping_step();
    void show_verdict(PingVerdict verdict);

    const WindowContext& context_;
    std::string& remembered_ip_;
    std::unique_ptr<PingAdapter> ping_;
    std::unique_ptr<PingEngine> engine_;
    QTimer* ping_timer_;
    QElapsedTimer clock_;
    bool device_found_ = false;
    Launcher launcher_;
    QPointer<QProcess> netloader_;  // a loader still running after the wait
    int wait_ms_ = 150000;
};

}  // namespace gatecraft
