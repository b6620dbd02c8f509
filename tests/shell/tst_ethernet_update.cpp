// Update Device for profile 1 in device variant 1, end to end through the
// main window: the project compiles, the Ethernet update window opens, pings
// 127.0.0.1, writes Netloader.xml into the workspace and starts the network
// loader found there (the stand-in built under tools/), which reads the job.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "modal_helper.h"
#include "parameters/pargen.h"
#include "shell/TFGatecraftFirmWare.h"
#include "shell/settings.h"
#include "update/TFBootTCP.h"

using namespace gatecraft;
using gatecraft::testing::when_modal;
namespace fs = std::filesystem;

class EthernetUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void update_device_pings_writes_the_job_and_starts_netloader() {
        QTemporaryDir dir;
        const fs::path ws(dir.path().toStdString());
        fs::create_directories(ws / "PROJECTS" / "Plant");
        GeneralParameters ethernet = default_general_parameters(1);
        // List index 1 of Sel_Dev picks the Ethernet update window, as the main window dispatch
        // test also shows.
        ethernet.set_list_index("Sel_Dev", 1);
        save_general_parameters(ethernet, ws / "PROJECTS" / "Plant" / "ParGen.xml", 1);
        std::ofstream(ws / "Gatecraft.xml") << "<Conf_Settings><lastproj><projectname>Plant</projectname></lastproj>"
                                               "<lastipadd><ipaddress>127.0.0.1</ipaddress></lastipadd></Conf_Settings>";
        // The update window starts the network loader from the workspace, so the built Netloader
        // is copied there.
        fs::copy_file(fs::path(GATECRAFT_BINARY_DIR) / "tools" / "fakenetloader" / "Netloader", ws / "Netloader");

        AppState state;
        TFGatecraftFirmWare w(state, ws, 1);
        QString verdict, tooltip;
        // when_modal runs the handler once a TFBootTCP window goes modal. Holding the returned
        // guard in armed keeps the handler registered for this scope.
        auto armed = when_modal<TFBootTCP>([&](TFBootTCP* window) {
            window->Btn_Ping->click();
            // The ping runs asynchronously, so the test waits up to 12 s for it to end.
            QTRY_VERIFY_WITH_TIMEOUT(!window->pinging(), 12000);
            verdict = window->LPing->text();
            tooltip = window->LPing->toolTip();
            // Next and Update are pressed only when the ping found the device. Otherwise the
            // verdict check below skips or fails the test.
            if (window->device_found()) {
                window->Btn_Next->click();
                window->Btn_Update->click();
            }
            // Closing the modal window lets Btn_CreateBin->click() return.
            window->reject();
        });
        w.Btn_CreateBin->click();
        // A machine that gives no ICMP echo skips the test instead of failing it, and the label's
        // tooltip gives the reason.
        if (verdict == QStringLiteral("Error!!! Check the Ip Address"))
            QSKIP(qPrintable("no ICMP echo on this machine: " + tooltip));
        QCOMPARE(verdict, QStringLiteral("Device Found!"));
        QVERIFY(fs::exists(ws / "PROJECTS" / "Plant" / "bin" / "bank.bin"));
        QVERIFY(fs::exists(ws / "Netloader.xml"));
        // The loader writes its first log line as the IP address it read from the job, then one
        // line per operation.
        std::ifstream log(ws / "Netloader.log");
        std::string first;
        std::getline(log, first);
        QCOMPARE(QString::fromStdString(first), QStringLiteral("IP 127.0.0.1"));
        int operations = 0;
        for (std::string line; std::getline(log, line);) ++operations;
        QCOMPARE(operations, 8);  // all four boxes ticked: five main and three ESP32 operations
        // Closing the window saves the settings, and the IP address must survive the round trip.
        w.close();
        QCOMPARE(QString::fromStdString(read_settings(ws / "Gatecraft.xml").settings.ip_address),
                 QStringLiteral("127.0.0.1"));
    }
};

QTEST_MAIN(EthernetUpdateTest)
#include "tst_ethernet_update.moc"
