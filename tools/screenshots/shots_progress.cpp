// How far long work has got, as the windows show it: the Ethernet update's
// ping loop one and a half seconds in, against a gateway that answered the
// first echo and is silent since. Nothing is sent to any network.
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "common/ping.h"
#include "common/profile.h"
#include "screenshot_registry.h"
#include "shell/app_state.h"
#include "update/TFBootTCP.h"

namespace gatecraft::shots {
namespace {

// Answers the first echo, then lets every request time out.
class OnceAnsweringGateway : public PingAdapter {
public:
    bool send_echo(const Ipv4Address&, std::string_view, std::string&) override {
        ++sent_;
        return true;
    }
    EchoOutcome poll() override { return sent_ == 1 ? EchoOutcome::ReplyWithData : EchoOutcome::Pending; }
    void cancel() override {}

private:
    int sent_ = 0;
};

bool shoot_ping_running(const QString& png) {
    AppState state;
    state.profile = GATECRAFT_PROFILE;
    state.software_code = std::string(profile_info(GATECRAFT_PROFILE).software_code);
    state.ip_address = "192.168.2.205";
    TFBootTCP window(state, state.ip_address);
    window.set_ping(std::make_unique<OnceAnsweringGateway>());
    window.show();
    window.Btn_Ping->click();
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    QApplication::processEvents();
    const bool ok = window.pinging() && window.grab().save(png);
    window.close();
    return ok;
}

const ShotRegistration ping_running{"tfboottcp_ping_running",
                                    [](const QString& png) { return shoot_ping_running(png); }};

}  // namespace
}  // namespace gatecraft::shots
