// Screenshots of the serial update window: its first step (the port) and its
// second (what to write and read back).
#include <QApplication>
#include <memory>

#include "common/profile.h"
#include "common/serial_probe.h"
#include "screenshot_registry.h"
#include "shell/app_state.h"
#include "update/TFBootSer.h"

namespace gatecraft::shots {
namespace {

// The probe always lists the same two ports, so the port step looks the same on any machine.
class SamplePorts : public SerialPortProbe {
public:
    std::vector<std::string> list_serial_ports() override { return {"ttyS0", "ttyUSB0"}; }
};

// When second_step is true, Btn_NextClick advances past the port step before the grab.
bool shoot_bootser(const QString& png, bool second_step) {
    AppState state;
    state.profile = GATECRAFT_PROFILE;
    state.software_code = std::string(profile_info(GATECRAFT_PROFILE).software_code);
    TFBootSer window(state);
    window.set_port_probe(std::make_shared<SamplePorts>());
    // The stub launcher starts nothing and always reports success.
    window.set_launcher([](const QString&, const QStringList&, quint8) { return true; });
    window.show();
    if (second_step) window.Btn_NextClick();
    QApplication::processEvents();
    const bool ok = window.grab().save(png);
    window.hide();
    return ok;
}

const ShotRegistration port_step{"tfbootser_port", [](const QString& png) { return shoot_bootser(png, false); }};
const ShotRegistration options_step{"tfbootser_options",
                                   [](const QString& png) { return shoot_bootser(png, true); }};

}  // namespace
}  // namespace gatecraft::shots
