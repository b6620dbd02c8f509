// The Ethernet update window: the address boxes and their dot key, the ping
// of 127.0.0.1 and its verdicts, Next's refusal, the job file and starting
// the network loader (the stand-in built under tools/), the refusals around it.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "../shell/modal_helper.h"
#include "shell/app_state.h"
#include "update/TFBootTCP.h"

using namespace gatecraft;
using gatecraft::testing::answer_box;
namespace fs = std::filesystem;

namespace {

// The whole file as bytes; a file that cannot be opened gives an empty string.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The network loader stand-in of this build.
fs::path fake_netloader() { return fs::path(GATECRAFT_BINARY_DIR) / "tools" / "fakenetloader" / "Netloader"; }

// An echo whose replies the test turns on and off.
class ScriptedPing : public PingAdapter {
public:
    // Holds a reference to the test's bool, so flipping it switches the next poll between a reply
    // and Pending; the bool must outlive the adapter. send_echo always reports the echo as sent.
    explicit ScriptedPing(const bool& answering) : answering_(answering) {}
    bool send_echo(const Ipv4Address&, std::string_view, std::string&) override { return true; }
    EchoOutcome poll() override { return answering_ ? EchoOutcome::ReplyWithData : EchoOutcome::Pending; }
    void cancel() override {}

private:
    const bool& answering_;
};

}  // namespace

class BootTCPTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder serves every slot of this object as the workspace; init clears the
    // loader's files from it before each slot.
    QTemporaryDir dir_;
    fs::path ws() const { return fs::path(dir_.path().toStdString()); }

    // The project folder name holds &, < and > so the job file's escaping is exercised, as checked
    // in execute_writes_the_job_and_starts_the_network_loader.
    AppState state(int profile = 1) {
        AppState s;
        s.profile = profile;
        s.software_code = "CFG7410";
        s.workspace = ws();
        s.master_folder = ws() / "MASTER";
        s.project_folder = ws() / "PROJECTS" / "A & B <1>";
        s.ip_address = "127.0.0.1";
        return s;
    }

    // Pings and waits for the verdict.
    static void ping(TFBootTCP& w) {
        w.Btn_Ping->click();
        // Waits up to 12 s, longer than the ten-second ping loop seen in
        // the_running_ping_shows_how_far_it_got, so a silent address still reaches its verdict.
        QTRY_VERIFY_WITH_TIMEOUT(!w.pinging(), 12000);
    }

private slots:
    // Runs before each slot. fs::remove returns false rather than throwing for a missing file, so
    // the first slot starts cleanly as well.
    void init() {
        fs::remove(ws() / "Netloader.xml");
        fs::remove(ws() / "Netloader");
        fs::remove(ws() / "Netloader.log");
    }

    void first_step_with_the_remembered_address() {
        AppState s = state(7);
        // The surrounding spaces must be trimmed: the boxes end up holding 10.1.2.3.
        s.ip_address = " 10.1.2.3 ";
        TFBootTCP w(s, s.ip_address);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Update Firmware from Etherner (UDP)"));
        QCOMPARE(w.L_IP_Address->text(), QStringLiteral("Insert the IP Address of  GW7470"));
        QCOMPARE(w.host(), QStringLiteral("10.1.2.3"));
        QVERIFY(w.Btn_Ping->isVisible() && w.Btn_Next->isVisible() && w.LPing->text().isEmpty());
        QVERIFY(!w.Btn_Update->isVisible() && !w.CB_Firmware->isVisible());
        for (QCheckBox* c : {w.CB_Firmware, w.CB_Read_Firm, w.CB_Conf, w.CB_Read_Conf}) QVERIFY(c->isChecked());

        // A remembered address that is not one leaves the boxes as they were.
        AppState bad = state();
        // Only three parts, so the boxes keep what they had and host() reads 0.0.0.0.
        bad.ip_address = "1.2.3";
        TFBootTCP w2(bad, bad.ip_address);
        w2.show();
        QCOMPARE(w2.host(), QStringLiteral("0.0.0.0"));
    }

    void dot_key_moves_to_the_next_box() {
        AppState s = state();
        s.ip_address.clear();
        TFBootTCP w(s, s.ip_address);
        w.show();
        for (QLineEdit* e : {w.E_IP1, w.E_IP2, w.E_IP3, w.E_IP4}) e->clear();
        w.E_IP1->setFocus();
        // Each character goes to whichever box has focus at that moment, so the dot must move
        // focus on: "192" lands in E_IP1, "168" in E_IP2, "1" in E_IP3 and "20" in E_IP4.
        for (QChar c : QStringLiteral("192.168.1.20")) QTest::keyClicks(w.focusWidget(), QString(c));
        QCOMPARE(w.E_IP1->text(), QStringLiteral("192"));
        QCOMPARE(w.E_IP2->text(), QStringLiteral("168"));
        QCOMPARE(w.E_IP3->text(), QStringLiteral("1"));
        QCOMPARE(w.E_IP4->text(), QStringLiteral("20"));
    }

    void ping_of_loopback_then_next_stores_the_address() {
        AppState s = state();
        TFBootTCP w(s, s.ip_address);
        w.show();
        // Changed after construction so the last check passes only if Next writes the pinged
        // address into this same state object.
        s.ip_address = "untouched";
        ping(w);
        // Where this machine gives no ICMP echo, the verdict is the error; the slot is skipped
        // with the reason the window put in the tooltip.
        if (w.LPing->text() == QStringLiteral("Error!!! Check the Ip Address"))
            QSKIP(qPrintable("no ICMP echo on this machine: " + w.LPing->toolTip()));
        QCOMPARE(w.LPing->text(), QStringLiteral("Device Found!"));
        QCOMPARE(w.LPing->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QVERIFY(w.device_found());
        w.Btn_Next->click();
        QVERIFY(w.Btn_Update->isVisible() && !w.Btn_Ping->isVisible());
        QCOMPARE(QString::fromStdString(s.ip_address), QStringLiteral("127.0.0.1"));
    }

    void the_running_ping_shows_how_far_it_got() {
        // A gateway that never answers: the loop runs its ten seconds.
        struct Silent : PingAdapter {
            bool send_echo(const Ipv4Address&, std::string_view, std::string&) override { return true; }
            EchoOutcome poll() override { return EchoOutcome::Pending; }
            void cancel() override {}
        };
        AppState s = state();
        TFBootTCP w(s, s.ip_address);
        // The label should read 1 of 10 seconds after about a second; QTRY allows up to 3 s before
        // failing.
        w.set_ping(std::make_unique<Silent>());
        w.show();
        w.Btn_Ping->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.LPing->text(), QStringLiteral("1 / 10 s, 0/2 answered"), 3000);
        QVERIFY(w.pinging());
        w.reject();  // closing ends the loop
        QVERIFY(!w.pinging());
    }

    void an_address_that_is_not_one_is_an_error_and_next_refuses() {
        AppState s = state();
        TFBootTCP w(s, s.ip_address);
        w.show();
        // "x" is no number, so the ping ends in the red error verdict, Next refuses with the
        // not-found box, and the stored address keeps its old value.
        w.E_IP4->setText(QStringLiteral("x"));
        ping(w);
        QCOMPARE(w.LPing->text(), QStringLiteral("Error!!! Check the Ip Address"));
        QCOMPARE(w.LPing->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w.Btn_Next->click(); }),
                 QStringLiteral("Device not found in network"));
        QVERIFY(w.Btn_Ping->isVisible());
        QCOMPARE(QString::fromStdString(s.ip_address), QStringLiteral("127.0.0.1"));
    }

    void a_new_ping_keeps_the_last_verdict_on_screen_but_not_the_found_flag() {
        AppState s = state();
        TFBootTCP w(s, s.ip_address);
        bool answering = true;
        w.set_ping(std::make_unique<ScriptedPing>(answering));
        w.show();
        ping(w);
        QCOMPARE(w.LPing->text(), QStringLiteral("Device Found!"));
        // The second ping keeps the last verdict's text on screen but clears the found flag at
        // once, so Next refuses while it runs.
        answering = false;
        w.Btn_Ping->click();
        QVERIFY(w.pinging());
        QCOMPARE(w.LPing->text(), QStringLiteral("Device Found!"));
        QVERIFY(!w.device_found());
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w.Btn_Next->click(); }),
                 QStringLiteral("Device not found in network"));
        w.reject();  // closing ends the loop still running
    }

    void execute_writes_the_job_and_starts_the_network_loader() {
        QVERIFY2(fs::exists(fake_netloader()), "build the fake-netloader target");
        fs::copy_file(fake_netloader(), ws() / "Netloader");
        AppState s = state();
        TFBootTCP w(s, s.ip_address);
        w.show();
        // With firmware unchecked, only configuration operations remain: each line of the log
        // carries bank type 2, three files for the main processor and two for the ESP32.
        w.CB_Firmware->setChecked(false);
        w.LbButton4Click();
        const std::string job = read(ws() / "Netloader.xml");
        QVERIFY(job.find("<IP_Address_Dev>127.0.0.1</IP_Address_Dev>") != std::string::npos);
        QVERIFY(job.find("A &amp; B &lt;1&gt;") != std::string::npos);  // the project name escaped
        // The stand-in ran and read the job: configuration only.
        const std::string project = (ws() / "PROJECTS" / "A & B <1>" / "bin").string();
        QCOMPARE(QString::fromStdString(read(ws() / "Netloader.log")),
                 QString::fromStdString("IP 127.0.0.1\n"
                                        "main 2 " + project + "/bank.bin\n"
                                        "main 2 " + project + "/bank1.bin\n"
                                        "main 2 " + project + "/bank2.bin\n"
                                        "esp32 2 " + project + "/bank1_ESP32.bin\n"
                                        "esp32 2 " + project + "/bank2_ESP32.bin\n"));
    }

    void a_project_folder_the_job_cannot_carry_is_refused() {
        AppState s = state();
        // A line break in the folder name cannot go into the job: the error shows it as \x0A, the
        // launcher is not called and no job file is written.
        s.project_folder = ws() / "PROJECTS" / "Line\nBreak";
        TFBootTCP w(s, s.ip_address);
        w.show();
        int launches = 0;
        // The comma expression counts the call and then returns true.
        w.set_launcher([&launches](const QString&, const QStringList&, quint8) { return ++launches, true; });
        const QString error = answer_box(QMessageBox::Ok, [&] { w.LbButton4Click(); });
        QVERIFY2(error.contains(QStringLiteral("Line\\x0ABreak\" holds a control character")), qPrintable(error));
        QCOMPARE(launches, 0);
        QVERIFY(!fs::exists(ws() / "Netloader.xml"));
    }

    void a_missing_network_loader_is_reported() {
        AppState s = state();
        TFBootTCP w(s, s.ip_address);
        w.show();
        int launches = 0;
        w.set_launcher([&launches](const QString&, const QStringList&, quint8) { return ++launches, true; });
        // init removed the loader copy, so execute must report its path without calling the
        // launcher.
        const QString error = answer_box(QMessageBox::Ok, [&] { w.LbButton4Click(); });
        QVERIFY2(error.contains(QString::fromStdString((ws() / "Netloader").string())), qPrintable(error));
        QCOMPARE(launches, 0);
        // The program path sits between the two texts of the table in use.
        s.texts.set(821, "Non avviato:");
        s.texts.set(822, "Lavoro scritto.");
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w.LbButton4Click(); }),
                 QString::fromStdString("Non avviato:\n" + (ws() / "Netloader").string() + "\nLavoro scritto."));
        QVERIFY(fs::exists(ws() / "Netloader.xml"));  // the job is written all the same

        // Present but it cannot start: reported as well.
        std::ofstream(ws() / "Netloader") << "not a program";
        // A loader file that exists but fails to start must also produce a non-empty error.
        w.set_launcher([](const QString&, const QStringList&, quint8) { return false; });
        QVERIFY(!answer_box(QMessageBox::Ok, [&] { w.LbButton4Click(); }).isEmpty());
    }

    void a_second_execute_while_the_loader_runs_is_refused() {
        {
            std::ofstream script(ws() / "Netloader");
            script << "#!/bin/sh\nsleep 2\n";
        }
        // owner_all lets the owner run the script, which keeps the loader busy for about two
        // seconds.
        fs::permissions(ws() / "Netloader", fs::perms::owner_all);
        AppState s = state();
        TFBootTCP w(s, s.ip_address);
        // Execute waits only 200 ms for the loader, so it returns while the script is still
        // sleeping.
        w.set_wait_ms(200);
        w.show();
        w.LbButton4Click();  // returns after 200 ms with the loader still running
        // The job is removed so the final check can show that a refused execute does not write it
        // again.
        fs::remove(ws() / "Netloader.xml");
        const QString error = answer_box(QMessageBox::Ok, [&] { w.LbButton4Click(); });
        QVERIFY2(error.contains(QStringLiteral("still running")), qPrintable(error));
        // Text 820 replaces the built-in busy message.
        s.texts.set(820, "Netloader occupato");  // a language file's wording
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w.LbButton4Click(); }), QStringLiteral("Netloader occupato"));
        QVERIFY(!fs::exists(ws() / "Netloader.xml"));  // not rewritten under it
        // Once it has ended, the next update goes ahead.
        QTRY_VERIFY_WITH_TIMEOUT(!w.netloader_running(), 5000);
        w.set_launcher([](const QString&, const QStringList&, quint8) { return true; });
        // An empty result from answer_box is expected, meaning execute raised no error.
        QCOMPARE(answer_box(QMessageBox::Ok, [&] { w.LbButton4Click(); }), QString());
        QVERIFY(fs::exists(ws() / "Netloader.xml"));
    }
};

QTEST_MAIN(BootTCPTest)
#include "tst_boottcp.moc"
