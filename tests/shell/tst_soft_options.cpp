// The options window (language pages, picking a language for every open
// window, the connection boxes, the manual update check), the main window's
// timed check and the About window. The update server is a local HTTP server
// on 127.0.0.1.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "modal_helper.h"
#include "shell/TFAbout.h"
#include "shell/TFGatecraftFirmWare.h"
#include "shell/TFNew_Project.h"
#include "shell/TFSoftOptions.h"
#include "../support/temp_folder.h"
#include "shell/settings.h"
#include "shell/version_check_qt.h"
#include "update/TFBootTCP.h"

using namespace gatecraft;
using gatecraft::testing::answer_box;
using gatecraft::testing::when_modal;
using gatecraft::testing::write_file;
namespace fs = std::filesystem;

namespace {


// Answers every request with `body` (status 200) and keeps the last request.
class UpdateServerStub : public QObject {
public:
    // Listens on a loopback port chosen by the system. The status line defaults to 200 OK.
    explicit UpdateServerStub(QByteArray body, QByteArray status = "200 OK")
        : body_(std::move(body)), status_(std::move(status)) {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection and attaches a reader to each one.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // A request can arrive in pieces, so bytes are collected until the blank line
                    // that ends the headers. The buffer is shared by all connections.
                    request_ += s->readAll();
                    if (!request_.contains("\r\n\r\n")) return;
                    ++requests;
                    // The reply is HTTP/1.0 with no Content-Length, so the body ends when the
                    // connection closes. That is why the stub disconnects right after writing.
                    s->write("HTTP/1.0 " + status_ + "\r\nContent-Type: text/html\r\n\r\n" + body_);
                    s->disconnectFromHost();
                });
            }
        });
    }
    // The server address in the form VersionCheck::set_server takes.
    UpdateServer address() const { return {QStringLiteral("127.0.0.1"), server_.serverPort()}; }
    QByteArray last_request() const { return request_; }
    // Counts requests whose headers arrived in full.
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray body_, status_;
    QByteArray request_;
};

QString text_of(const AppState& s, int index) { return QString::fromStdString(s.texts[index]); }

}  // namespace

class SoftOptionsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    fs::path ws() const { return fs::path(dir_.path().toStdString()); }

    // Opens the options window from the main window's button, runs `inside`
    // on it and closes it with OK or Cancel.
    static bool with_options(TFGatecraftFirmWare& w, bool ok, const std::function<void(TFSoftOptions*)>& inside) {
        bool shown = false;
        // inside runs first, then OK or Cancel closes the window so that Btn_Opz->click() returns.
        auto armed = when_modal<TFSoftOptions>([&](TFSoftOptions* o) {
            shown = true;
            inside(o);
            (ok ? o->Btn_OK : o->Btn_Cancel)->click();
        });
        w.Btn_Opz->click();
        // Returns false if the options window never opened. Callers wrap the call in QVERIFY.
        return shown;
    }

private slots:
    void init() {
        fs::remove_all(ws());
        fs::create_directories(ws());
    }

    void seven_languages_make_two_pages() {
        // Seven language files against six slots per page make two pages, and the second page
        // holds only Zeta.
        for (const char* name : {"Alpha", "Beta", "Delta", "Epsilon", "Eta", "Gamma", "Zeta"})
            write_file(ws() / "LANGUAGE" / (std::string(name) + ".lng"), "STR0 = x\n");
        // No language has a flag of its own, so each one shows DefaultFlag.bmp.
        QImage flag(8, 6, QImage::Format_RGB32);
        flag.fill(Qt::blue);
        flag.save(QString::fromStdString((ws() / "LANGUAGE" / "DefaultFlag.bmp").string()), "BMP");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        QVERIFY(with_options(w, false, [](TFSoftOptions* o) {
            QCOMPARE(o->SL_Languages.size(), size_t(7));
            QCOMPARE(o->L_Page_Lang->text(), QStringLiteral("Page 1 / 2"));
            QVERIFY(!o->Btn_Prev->isVisible() && o->Btn_Next->isVisible());
            QCOMPARE(o->L_L[0]->text(), QStringLiteral("Alpha"));
            QVERIFY(o->I_L[0]->isVisible());  // the default flag
            QVERIFY(!o->I_L[0]->pixmap().isNull());
            o->Btn_Next->click();
            QCOMPARE(o->L_Page_Lang->text(), QStringLiteral("Page 2 / 2"));
            QVERIFY(o->Btn_Prev->isVisible() && !o->Btn_Next->isVisible());
            QCOMPARE(o->L_L[0]->text(), QStringLiteral("Zeta"));
            // Only slot 0 of the second page is in use. The other five labels and flags are
            // hidden.
            for (int k = 1; k < 6; ++k) QVERIFY(!o->L_L[k]->isVisible() && !o->I_L[k]->isVisible());
            o->Btn_Prev->click();
            // Show_Page counts from 1.
            QCOMPARE(o->Show_Page, 1);
        }));
    }

    void no_languages_show_page_one_of_none() {
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        QVERIFY(with_options(w, false, [](TFSoftOptions* o) {
            // With no languages the label reads "Page 1 / 0", and Next stays visible.
            QCOMPARE(o->L_Page_Lang->text(), QStringLiteral("Page 1 / 0"));
            QVERIFY(o->Btn_Next->isVisible() && !o->Btn_Prev->isVisible());
            for (QLabel* l : o->L_L) QVERIFY(!l->isVisible());
            // Pressing Next when there are no pages stays on page 1.
            o->Btn_Next->click();
            QCOMPARE(o->Show_Page, 1);
            QCOMPARE(o->L_Sel_Lang->text(), QStringLiteral("Selected Language : English"));
        }));
    }

    void picked_language_shows_in_every_window_and_is_stored_on_ok() {
        // The four keys retitle four different windows.
        write_file(ws() / "LANGUAGE" / "Italiano.lng", "STR15 = Nuova\nSTR25 = Crea\nSTR60 = Verifica\nSTR40 = Lingua\n");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        // No: nothing changes. The box is a confirmation (question, Yes and No), not a warning.
        QVERIFY(with_options(w, false, [&](TFSoftOptions* o) {
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QString title, text;
            QMessageBox::StandardButtons buttons;
            {
                // The inner scope drops this handler before any later answer_box.
                auto armed = when_modal<QMessageBox>([&](QMessageBox* box) {
                    icon = box->icon();
                    title = box->windowTitle();
                    text = box->text();
                    buttons = box->standardButtons();
                    box->button(QMessageBox::No)->click();
                });
                // LangClick(0) picks the first slot, which holds the only language.
                o->LangClick(0);
            }
            QCOMPARE(text, QStringLiteral("Do you want to change the Language from English to Italiano?"));
            QCOMPARE(icon, QMessageBox::Question);
            QCOMPARE(title, QStringLiteral("Confirm"));
            QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
            // Answering No leaves every window as it was.
            QCOMPARE(w.Btn_New->text(), QStringLiteral("New Configuration"));
        }));
        // Yes, then Cancel: on screen for the run, not stored.
        QVERIFY(with_options(w, false, [&](TFSoftOptions* o) {
            // answer_box presses Yes on the confirmation box.
            answer_box(QMessageBox::Yes, [&] { o->LangClick(0); });
            QCOMPARE(o->L_Sel_Lang->text(), QStringLiteral("Selected Language : Italiano"));
            // The options window's own tab is retitled at once.
            QCOMPARE(o->PC_Options->tabText(0), QStringLiteral("Lingua"));
        }));
        // After Yes, the main window, its new-project dialog and the TCP update window all show
        // the picked language.
        QCOMPARE(w.Btn_New->text(), QStringLiteral("Nuova"));
        QCOMPARE(w.FNew_Project->windowTitle(), QStringLiteral("Crea"));
        QCOMPARE(w.FBootTCP->Btn_Ping->text(), QStringLiteral("Verifica"));
        // Closing with Cancel leaves both state.language and the settings file at English.
        QCOMPARE(QString::fromStdString(state.language), QStringLiteral("English"));
        QCOMPARE(QString::fromStdString(read_settings(ws() / "Gatecraft.xml").settings.language),
                 QStringLiteral("English"));
        // Yes and OK: stored and saved.
        QVERIFY(with_options(w, true, [&](TFSoftOptions* o) {
            // The cancelled pick does not carry over, so the window opens showing English again.
            QCOMPARE(o->L_Sel_Lang->text(), QStringLiteral("Selected Language : English"));
            answer_box(QMessageBox::Yes, [&] { o->LangClick(0); });
        }));
        // Pressing OK stores the language in state and saves it to the settings file.
        QCOMPARE(QString::fromStdString(state.language), QStringLiteral("Italiano"));
        QCOMPARE(QString::fromStdString(read_settings(ws() / "Gatecraft.xml").settings.language),
                 QStringLiteral("Italiano"));
    }

    void connection_boxes_and_the_update_timer() {
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        QVERIFY(with_options(w, true, [](TFSoftOptions* o) {
            // On a fresh start both boxes are off, and the Update box and the Check button stay
            // disabled until the box before each one is ticked.
            QVERIFY(!o->CB_En_Con->isChecked() && !o->CB_Update->isEnabled() && !o->Btn_Check_Update->isEnabled());
            o->CB_En_Con->click();
            QVERIFY(o->CB_Update->isEnabled() && !o->Btn_Check_Update->isEnabled());
            o->CB_Update->click();
            // The Check button is enabled only when both boxes are ticked.
            QVERIFY(o->Btn_Check_Update->isEnabled());
        }));
        // OK copies the ticks into state and starts the update timer.
        QVERIFY(state.use_internet && state.check_update);
        QVERIFY(w.Timer_Update->isActive());
        // Internet unticked: both disabled, the update box keeps its tick and is saved ticked.
        QVERIFY(with_options(w, true, [](TFSoftOptions* o) {
            o->CB_En_Con->click();
            QVERIFY(!o->CB_Update->isEnabled() && o->CB_Update->isChecked() && !o->Btn_Check_Update->isEnabled());
        }));
        QVERIFY(!state.use_internet && state.check_update);
        // Without internet the timer stops, even though check_update stays on.
        QVERIFY(!w.Timer_Update->isActive());
        const Settings saved = read_settings(ws() / "Gatecraft.xml").settings;
        QVERIFY(!saved.use_internet && saved.check_update);

        // The private-label profiles have no connection page.
        AppState brand;
        TFGatecraftFirmWare b(brand, ws(), 1007);
        // Profile 1007 has one tab, while profile 1 has two.
        QCOMPARE(b.FSoftOptions->PC_Options->count(), 1);
        QCOMPARE(w.FSoftOptions->PC_Options->count(), 2);
    }

    void manual_check_asks_the_server_and_shows_its_answer() {
        struct Case {
            QByteArray body;
            QByteArray status;
            bool newer;
        };
        // Only 3.000 counts as newer. 2.407 equals profile 1's version as About shows it, and both
        // the lower-case answer and the 404 answer give no update.
        const Case cases[] = {{"VER. 3.000", "200 OK", true},
                              {"VER. 2.407", "200 OK", false},
                              {"ver. 0.000", "200 OK", false},
                              {"VER. 9.999", "404 Not Found", false}};
        for (const Case& c : cases) {
            UpdateServerStub server(c.body, c.status);
            AppState state;
            // Both settings are set in state before the window is built.
            state.use_internet = state.check_update = true;
            TFGatecraftFirmWare w(state, ws(), 1);
            w.Version_Check->set_server(server.address());
            QSignalSpy notice_spy(w.Version_Check, &VersionCheck::finished);
            QVERIFY(with_options(w, false, [&](TFSoftOptions* o) {
                o->PC_Options->setCurrentWidget(o->TS_Con_Options);
                o->CB_En_Con->setChecked(true);
                o->CB_Update->setChecked(true);
                // setChecked does not emit clicked, so Update_CheckBox is called directly to
                // refresh which controls are enabled.
                o->Update_CheckBox();
                QVERIFY(!o->LL_Check_Update->isVisible());
                QVERIFY(o->Btn_Check_Update->isEnabled());
                o->Btn_Check_Update->click();
                // The test waits up to 6 s for the result label to appear.
                QTRY_VERIFY_WITH_TIMEOUT(o->LL_Check_Update->isVisible(), 6000);
                if (c.newer) {
                    // A newer version shows text 52 together with a download link.
                    QVERIFY(o->LL_Check_Update->text().contains(text_of(state, 52)));
                    QVERIFY(o->LL_Check_Update->text().contains("/Home/download/download.asp#GW7410\""));
                    QVERIFY(o->LL_Check_Update->text().endsWith("</a>"));
                } else {
                    QCOMPARE(o->LL_Check_Update->text(), QStringLiteral("No Update Available"));
                }
            }));
            QVERIFY(!w.LL_Update->isVisibleTo(&w));  // the manual check leaves the notice alone
            // A manual check sends exactly one request.
            QCOMPARE(server.requests, 1);
            const QByteArray request = server.last_request();
            // The request line is fixed: path, query and HTTP/1.0.
            QVERIFY2(request.startsWith("GET /home/download/GetversionSW.asp?nomesw=CFG7410 HTTP/1.0\r\n"),
                     request.constData());
            QVERIFY(request.contains("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"));
            QVERIFY(request.contains("\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"));
            // No cookies are sent with the request.
            QVERIFY(!request.contains("Cookie"));
        }
    }

    void silent_server_times_out() {
        QTcpServer silent;  // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        VersionCheck check(1);
        check.set_server({QStringLiteral("127.0.0.1"), silent.serverPort()});
        // A 300 ms timeout lets the failure arrive well within the 3000 ms wait.
        check.set_timeout_ms(300);
        QSignalSpy answered(&check, &VersionCheck::finished);
        check.start();
        QVERIFY(answered.wait(3000));
        // A timeout emits finished(false), and afterwards the check is no longer running.
        QCOMPARE(answered.takeFirst().at(0).toBool(), false);
        QVERIFY(!check.running());
    }

    void oversized_answer_is_no_version() {
        // 100 KiB of spaces follow a valid version answer. The oversized answer counts as no
        // version at all.
        UpdateServerStub server("VER. 9.999" + QByteArray(100 * 1024, ' '));
        VersionCheck check(1);
        check.set_server(server.address());
        QSignalSpy answered(&check, &VersionCheck::finished);
        check.start();
        QVERIFY(answered.wait(6000));
        QCOMPARE(answered.takeFirst().at(0).toBool(), false);
    }

    void timed_check_shows_the_update_notice() {
        // 2.408 is just past 2.407, profile 1's version as shown in About.
        UpdateServerStub server("VER. 2.408");
        write_file(ws() / "Gatecraft.xml",
              "<Conf_Settings><lastinternet><enable_internet>1</enable_internet><enable_update>1</enable_update>"
              "</lastinternet></Conf_Settings>");
        AppState state;
        TFGatecraftFirmWare w(state, ws(), 1);
        w.Version_Check->set_server(server.address());
        // The settings enable checks, so the timer starts with 60000.
        QCOMPARE(w.Timer_Update->interval(), 60000);
        QSignalSpy answered(w.Version_Check, &VersionCheck::finished);
        w.Timer_UpdateTimer();
        QVERIFY(answered.wait(6000));
        // Unlike the manual check, the timed check shows the main window's notice, with text 19.
        QVERIFY(w.LL_Update->isVisibleTo(&w));
        QVERIFY(w.LL_Update->text().contains(text_of(state, 19)));
        QCOMPARE(w.Timer_Update->interval(), 7200000);
        QVERIFY(w.Timer_Update->isActive());
    }

    void about_shows_the_profile() {
        struct Case {
            int profile;
            const char *description, *version, *code, *manual;
            // In a brand profile About shows Image_Brand instead of Image2 and Label4.
            bool brand;
        };
        const Case cases[] = {
            {1, "M-Bus / Modbus TCP - Converter", "2.407", "CFG7410", "UM7410", false},
            {1007, "wM-Bus / M-Bus / Modbus TCP Slave - Converter", "1.522", "CFG7470", "UM7470", true},
        };
        for (const Case& c : cases) {
            AppState state;
            TFGatecraftFirmWare w(state, ws(), c.profile);
            bool shown = false;
            auto armed = when_modal<TFAbout>([&](TFAbout* a) {
                shown = true;
                QCOMPARE(a->windowTitle(), QStringLiteral("About..."));
                QCOMPARE(a->Label1->text(), QStringLiteral("Software Gatecraft "));
                QCOMPARE(a->Label2->text(), QString::fromUtf8(c.description));
                QCOMPARE(a->Label10->text(), QString::fromUtf8(c.version));
                QCOMPARE(a->Label9->text(), QString::fromUtf8(c.code));
                QCOMPARE(a->Label12->text(), QString::fromUtf8(c.manual));
                QCOMPARE(a->Image_Brand->isVisible(), c.brand);
                QCOMPARE(a->Image2->isVisible(), !c.brand);
                QCOMPARE(a->Label4->isVisible(), !c.brand);
                // The close button ends the modal window so that Btn_Info->click() returns.
                a->LbButton1->click();
            });
            w.Btn_Info->click();
            QVERIFY(shown);
        }
    }
};

QTEST_MAIN(SoftOptionsTest)
#include "tst_soft_options.moc"
