// Screenshots of the Ethernet update window (address and ping, then what to
// write), the options window (a page of flags, the connection page) and the
// About window.
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "common/profile.h"
#include "common/utf8_path.h"
#include "screenshot_registry.h"
#include "shell/TFAbout.h"
#include "shell/TFSoftOptions.h"
#include "shell/app_state.h"
#include "update/TFBootTCP.h"

namespace gatecraft::shots {
namespace {

namespace fs = std::filesystem;

AppState sample_state() {
    AppState state;
    state.profile = GATECRAFT_PROFILE;
    state.software_code = std::string(profile_info(GATECRAFT_PROFILE).software_code);
    state.ip_address = "192.168.2.205";
    return state;
}

// Processes pending events so the window is laid out and painted before grab. It hides the window
// whether or not the PNG was written, and returns whether it was.
bool save(QWidget& window, const QString& png) {
    QApplication::processEvents();
    const bool ok = window.grab().save(png);
    window.hide();
    return ok;
}

// A gateway that answers every echo at once.
class AnsweringGateway : public PingAdapter {
public:
    // Every echo is sent at once, and every poll reports a reply with data, so each ping ends
    // answered.
    bool send_echo(const Ipv4Address&, std::string_view, std::string&) override { return true; }
    EchoOutcome poll() override { return EchoOutcome::ReplyWithData; }
    void cancel() override {}
};

// Clicks Ping, then runs a local event loop that checks pinging() every 10 ms and quits once it is
// false. With `second_step` it then moves on to the write step through LbButton2Click before the
// grab.
bool shoot_boottcp(const QString& png, bool second_step) {
    AppState state = sample_state();
    TFBootTCP window(state, state.ip_address);
    window.set_ping(std::make_unique<AnsweringGateway>());
    window.show();
    window.Btn_Ping->click();
    // Until the ping loop has its verdict (two timer ticks).
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!window.pinging()) loop.quit();
    });
    poll.start(10);
    loop.exec();
    if (second_step) window.LbButton2Click();
    return save(window, png);
}

// Flags of three bands, drawn here for the sample languages.
void write_flag(const fs::path& file, std::initializer_list<QColor> bands, bool vertical) {
    // The 60x40 width or height is split evenly between the bands, and each band is drawn one
    // pixel wider so integer division leaves no gap. With three vertical bands, 60/3 = 20, giving
    // bands at x = 0, 20 and 40, each 21 wide; the last pixel falls outside the image and is
    // clipped.
    QImage flag(60, 40, QImage::Format_RGB32);
    QPainter p(&flag);
    const int n = static_cast<int>(bands.size());
    int i = 0;
    for (const QColor& c : bands) {
        if (vertical) p.fillRect(i * 60 / n, 0, 60 / n + 1, 40, c);
        else p.fillRect(0, i * 40 / n, 60, 40 / n + 1, c);
        ++i;
    }
    p.end();
    // Always written as BMP.
    flag.save(QString::fromStdString(utf8_from_path(file)), "BMP");
}

// Builds a language folder in a temporary directory: seven .lng files of one line each, and flag
// images for five of them plus DefaultFlag. English and Polski get no flag file.
bool shoot_options(const QString& png, bool connection_page) {
    QTemporaryDir dir;
    const fs::path folder = path_from_utf8(dir.path().toStdString());
    for (const char* name : {"Deutsch", "English", "Francais", "Italiano", "Nederlands", "Polski", "Romana"})
        std::ofstream(folder / (std::string(name) + ".lng")) << "STR0 = Begin\n";
    write_flag(folder / "Deutsch.bmp", {Qt::black, Qt::red, QColor(255, 204, 0)}, false);
    write_flag(folder / "Francais.bmp", {QColor(0, 35, 149), Qt::white, QColor(237, 41, 57)}, true);
    write_flag(folder / "Italiano.bmp", {QColor(0, 140, 69), Qt::white, QColor(205, 33, 42)}, true);
    write_flag(folder / "Nederlands.bmp", {QColor(174, 28, 40), Qt::white, QColor(33, 70, 139)}, false);
    write_flag(folder / "Romana.bmp", {QColor(0, 43, 127), QColor(252, 209, 22), QColor(206, 17, 38)}, true);
    write_flag(folder / "DefaultFlag.bmp", {QColor(200, 200, 200), QColor(150, 150, 150)}, false);

    AppState state = sample_state();
    state.language_folder = folder;
    state.use_internet = true;
    state.check_update = true;
    TFSoftOptions window(state, [] {}, nullptr);
    window.show();
    // The connection page is made current after show(); otherwise the window's own first page is
    // grabbed.
    if (connection_page) window.PC_Options->setCurrentWidget(window.TS_Con_Options);
    return save(window, png);
}

bool shoot_about(const QString& png) {
    AppState state = sample_state();
    TFAbout window(state);
    window.show();
    return save(window, png);
}

// Five shots from three functions. The two boolean arguments choose the step or page.
const ShotRegistration ping_step{"tfboottcp_ping", [](const QString& png) { return shoot_boottcp(png, false); }};
const ShotRegistration options_step{"tfboottcp_options", [](const QString& png) { return shoot_boottcp(png, true); }};
const ShotRegistration flags{"tfsoftoptions_language", [](const QString& png) { return shoot_options(png, false); }};
const ShotRegistration connection{"tfsoftoptions_connection",
                                  [](const QString& png) { return shoot_options(png, true); }};
const ShotRegistration about{"tfabout", [](const QString& png) { return shoot_about(png); }};

}  // namespace
}  // namespace gatecraft::shots
