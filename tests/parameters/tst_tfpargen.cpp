// The communication settings window driven as a user would: what OK writes,
// the messages of failed checks, Cancel's question, dotted addresses, the
// sections shown and folded.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <fstream>
#include <sstream>

#include "parameters/TFParGen.h"
#include "parameters/pargen.h"
#include "shell/app_state.h"

using namespace gatecraft;

namespace {

// Drives the TFParGen settings dialog through its named widgets as a user would, and checks the
// ParGen.xml it writes, the message boxes it raises and which sections it shows or enables. Every
// test builds a fresh dialog over the one AppState this object owns. Qt Test calls init before
// each test, so each test starts on profile 1 with no ParGen.xml in the temporary folder. A modal
// box is answered by a zero-delay timer queued before the click that opens it: the box's own event
// loop runs the timer, which reads the text and presses a button. answer_next_box and press_ok
// wrap that pattern, and the tests read written files back through load_general_parameters or
// compare them with a sample.
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records the next message box and answers it with `button`; leaves `seen`
// false when no box comes up.
struct BoxAnswer {
    QString text;
    bool seen = false;
};

// The lambda runs at the next pass of any event loop, including the nested loop of a modal box
// opened after this call. It stores through `answer`, so the caller's BoxAnswer must still exist
// when events are next processed. If no modal widget is active at that moment, it does nothing and
// `seen` stays false.
void answer_next_box(BoxAnswer* answer, QMessageBox::StandardButton button) {
    QTimer::singleShot(0, qApp, [answer, button] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answer->text = box->text();
            answer->seen = true;
            box->button(button)->click();
        }
    });
}

}  // namespace

class TstTFParGen : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    AppState state_;

    // qFatal stops the whole run when an object name is not found, so a renamed control fails
    // loudly here rather than later on a null pointer.
    template <class T>
    static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(name);
        if (!c) qFatal("no control %s", name);
        return c;
    }

    void set_profile(int profile) {
        state_.profile = profile;
        // Every test uses the same file name inside the temporary folder. Removing the file lets
        // the tests that assert nothing was written rely on its absence.
        state_.pargen_file = std::filesystem::path(dir_.path().toStdString()) / "ParGen.xml";
        std::filesystem::remove(state_.pargen_file);
    }

    // Clicks OK and returns the text of the error box that came up, if any.
    QString press_ok(TFParGen& w) {
        BoxAnswer box;
        answer_next_box(&box, QMessageBox::Ok);
        QTest::mouseClick(child<QPushButton>(w, "Btn_OK"), Qt::LeftButton);
        // When OK closes the dialog without a box, this runs the queued timer. It then finds no
        // modal widget and fires before `box` goes out of scope.
        QCoreApplication::processEvents();
        return box.seen ? box.text : QString();
    }

    // Expected messages are taken from the shared text table, so these comparisons hold for
    // whatever texts it currently holds.
    QString text(int index) const { return QString::fromStdString(state_.texts.text(index)); }

private slots:
    // Tests for profiles 4 and 7 call set_profile again. That also clears the file.
    void init() { set_profile(1); }

    void okWithDefaultsWritesTheExampleFile() {
        TFParGen w(state_);
        w.show();
        QCOMPARE(child<QLineEdit>(w, "E_IP4")->text(), QString("10"));
        QCOMPARE(child<QLineEdit>(w, "E_MBus_NodeState")->text(), QString("0xFF"));
        QCOMPARE(press_ok(w), QString());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // The comparison is byte for byte, so any change in element order, spacing or encoding of
        // the written XML fails it.
        QCOMPARE(read_text(state_.pargen_file),
                 read_text(GATECRAFT_TEST_DATA "/parameters/profile1_defaults.xml"));
    }

    void failedCheckShowsItsTextAndWritesNothing_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");  // text index, -1: accepted
        // Port 10000 and port 0 are refused with the same text, while 65535 is accepted, so the
        // port check is not a plain upper bound.
        QTest::newRow("port 10000") << "0" << "E_PORT" << "10000" << 122;
        QTest::newRow("port 0") << "0" << "E_PORT" << "0" << 122;
        QTest::newRow("port 65535") << "0" << "E_PORT" << "65535" << -1;
        // A trailing blank is refused, while the leading-blank row is accepted and read back as "
        // 192", exactly as typed.
        QTest::newRow("octet trailing blank") << "0" << "E_IP1" << "192 " << 110;
        QTest::newRow("octet leading blank") << "0" << "E_IP1" << " 192" << -1;
        QTest::newRow("subnet 3") << "0" << "E_SM3" << "256" << 116;
        QTest::newRow("node state 0x100") << "0" << "E_MBus_NodeState" << "0x100" << 125;
        // Without the 0x prefix, "ff" is refused with the same text as the out-of-range 0x100.
        QTest::newRow("node state ff") << "0" << "E_MBus_NodeState" << "ff" << 125;
        QTest::newRow("delay") << "0" << "E_MBus_Delay" << "864001" << 124;
        QTest::newRow("extension") << "0" << "E_MBus_Ext_TimeOut" << "5001" << 394;
        // The same value 0 passes on variant 0, where the field is hidden, and is refused on
        // variant 1. The time-out check therefore depends on the selected device.
        QTest::newRow("time-out variant 0") << "0" << "E_MTCPs_Conn_TO" << "0" << -1;
        QTest::newRow("time-out variant 1") << "1" << "E_MTCPs_Conn_TO" << "0" << 123;
    }

    void failedCheckShowsItsTextAndWritesNothing() {
        QFETCH(QString, variant);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, expected);
        TFParGen w(state_);
        w.show();
        // The variant is chosen before the field is edited, so the checks run against that
        // device's layout.
        child<QComboBox>(w, "CB_Select_Device")->setCurrentIndex(variant.toInt());
        child<QLineEdit>(w, field.toLatin1().constData())->setText(value);
        const QString message = press_ok(w);
        if (expected < 0) {
            QCOMPARE(message, QString());
            // Written as typed, also when the field is hidden.
            const GeneralParameters back = load_general_parameters(state_.pargen_file, 1);
            const std::map<QString, std::string> element = {
                {"E_PORT", "TCP_Port"}, {"E_IP1", "IP_1"}, {"E_MTCPs_Conn_TO", "TCP_Conn_TimeOut"}};
            QCOMPARE(QString::fromStdString(back.value(element.at(field))), value);
        } else {
            QCOMPARE(message, text(expected));
            // A refused check keeps the dialog open and leaves no file, because set_profile
            // removed it before the test.
            QVERIFY(w.isVisible());
            QVERIFY(!std::filesystem::exists(state_.pargen_file));
        }
    }

    void cancelWithoutEditsClosesWithoutAsking() {
        TFParGen w(state_);
        w.show();
        // Filling the fields on show does not count as an edit.
        QVERIFY(!w.Is_Change);
        BoxAnswer box;
        answer_next_box(&box, QMessageBox::Yes);
        QTest::mouseClick(child<QPushButton>(w, "Btn_Cancel"), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!box.seen);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void cancelAfterAnEditAsks() {
        TFParGen w(state_);
        w.show();
        // A single checkbox click is enough to set Is_Change.
        child<QCheckBox>(w, "CB_Ethernet_Reset_24h")->click();
        QVERIFY(w.Is_Change);

        BoxAnswer no;
        answer_next_box(&no, QMessageBox::No);
        // No waiting is needed here: the question box's own loop runs the timer, and the click
        // returns only after the box is answered.
        QTest::mouseClick(child<QPushButton>(w, "Btn_Cancel"), Qt::LeftButton);
        QVERIFY(no.seen);
        QCOMPARE(no.text, text(126));
        // Answering No keeps the dialog open with the edit still in place.
        QVERIFY(w.isVisible());

        BoxAnswer yes;
        answer_next_box(&yes, QMessageBox::Yes);
        QTest::mouseClick(child<QPushButton>(w, "Btn_Cancel"), Qt::LeftButton);
        QVERIFY(yes.seen);
        QVERIFY(!w.isVisible());
        // Yes closes the dialog without writing anything.
        QVERIFY(!std::filesystem::exists(state_.pargen_file));
    }

    void showingRereadsTheFile() {
        // The file is saved before the dialog exists, so the values must come from the read that
        // showing performs.
        GeneralParameters p(1);
        p.set_value("IP_4", "77");
        p.set_list_index("Meter_Baud", 9);  // beyond the list: kept as read
        save_general_parameters(p, state_.pargen_file, 1);
        TFParGen w(state_);
        w.show();
        QCOMPARE(child<QLineEdit>(w, "E_IP4")->text(), QString("77"));
        // Loading values from the file does not mark the dialog as changed.
        QVERIFY(!w.Is_Change);
        QCOMPARE(press_ok(w), QString());
        // Index 9 lies outside the combo's list, yet it survives a read followed by OK unchanged.
        QCOMPARE(load_general_parameters(state_.pargen_file, 1).value("Meter_Baud"), std::string("9"));
    }

    void dottedAddressSpreadsOverTheOctets() {
        TFParGen w(state_);
        w.show();
        w.activateWindow();
        // The key clicks go to the focus widget, which needs an active window before the octet can
        // take focus.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit* ip1 = child<QLineEdit>(w, "E_IP1");
        ip1->setFocus(Qt::TabFocusReason);  // selects the octet, as tabbing in does
        for (QChar c : QString("192.168.1.20")) {
            // Keys go to whichever field has focus, so after each full stop the next digits land
            // in the next octet: "192", then "168", "1" and "20".
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
        QCOMPARE(ip1->text(), QString("192"));
        QCOMPARE(child<QLineEdit>(w, "E_IP2")->text(), QString("168"));
        QCOMPARE(child<QLineEdit>(w, "E_IP3")->text(), QString("1"));
        QCOMPARE(child<QLineEdit>(w, "E_IP4")->text(), QString("20"));
        // In the last octet the full stop is dropped.
        QLineEdit* gat4 = child<QLineEdit>(w, "E_GAT4");
        gat4->setFocus(Qt::TabFocusReason);
        // With the octet selected by tab focus, the full stop neither replaces the text nor moves
        // focus.
        QTest::keyClick(gat4, '.');
        QCOMPARE(gat4->text(), QString("1"));
        QCOMPARE(QApplication::focusWidget(), gat4);
    }

    void variantAndDhcpChooseWhatIsShownAndEnabled() {
        TFParGen w(state_);
        w.show();
        auto* ethernet = child<QGroupBox>(w, "GB_Ethernet_Connection");
        auto* timeout = child<QLineEdit>(w, "E_MTCPs_Conn_TO");
        QLineEdit* ip1 = child<QLineEdit>(w, "E_IP1");
        // Profile 1 on variant 0 hides the Ethernet group, the connection time-out, the serial
        // choice and the Modbus slave group.
        QVERIFY(!ethernet->isVisible());
        QVERIFY(!timeout->isVisible());
        QVERIFY(!child<QComboBox>(w, "CB_MBus_Serial")->isVisible());
        QVERIFY(!child<QGroupBox>(w, "GB_Modbus_Slave")->isVisible());

        const int height0 = w.height();
        child<QComboBox>(w, "CB_Select_Device")->setCurrentIndex(1);
        QVERIFY(ethernet->isVisible());
        QVERIFY(timeout->isVisible());
        // Showing a section lets the dialog grow with its content.
        QVERIFY(w.height() > height0);

        child<QCheckBox>(w, "CB_EthConn_En_DHCP_Cable")->click();
        // DHCP disables the address octets and the gateway switch, but leaves the port editable.
        QVERIFY(!ip1->isEnabled());
        QVERIFY(!child<QCheckBox>(w, "CB_ModTCPs_EN_GAT")->isEnabled());
        QVERIFY(child<QLineEdit>(w, "E_PORT")->isEnabled());

        // Exception until first read follows cyclic polling.
        auto* exception = child<QCheckBox>(w, "CB_MBus_Exception_Until_First_Read");
        QVERIFY(!exception->isEnabled());
        // Index 1 of the poll combo enables the option that index 0 keeps disabled.
        child<QComboBox>(w, "CB_MBus_Polls")->setCurrentIndex(1);
        QVERIFY(exception->isEnabled());

        QCOMPARE(press_ok(w), QString());
        const GeneralParameters back = load_general_parameters(state_.pargen_file, 1);
        QVERIFY(back.flag("Eth_Conn_DHCP_Cable"));
        QCOMPARE(back.value("IP_1"), std::string("192"));  // kept while disabled
        QCOMPARE(back.value("Meter_Req_Type"), std::string("0"));
    }

    void foldingShrinksAndRestores() {
        TFParGen w(state_);
        w.show();
        const int full = w.height();
        const int width = w.width();
        auto* baud = child<QComboBox>(w, "CB_MBus_Baud");
        QVERIFY(baud->isVisible());
        auto* collapse = child<QToolButton>(w, "GB_MBus_Collapse");
        auto* expand = child<QToolButton>(w, "GB_MBus_Expand");
        // Tooltips come from the text table, like the messages.
        QCOMPARE(collapse->toolTip(), text(108));
        QCOMPARE(expand->toolTip(), text(109));
        collapse->click();
        // GB_MBus_Visible is public state that keeps the fold across hide and show.
        QVERIFY(!w.GB_MBus_Visible);
        QVERIFY(!baud->isVisible());
        QVERIFY(expand->isVisible() && !collapse->isVisible());
        QVERIFY(w.height() < full);
        // Folding changes only the height. Unfolding at the end restores exactly the height before
        // folding.
        QCOMPARE(w.width(), width);
        // Folded sections stay folded at the next showing.
        w.hide();
        w.show();
        QVERIFY(!baud->isVisible());
        expand->click();
        QVERIFY(baud->isVisible());
        QCOMPARE(w.height(), full);
    }

    void setLangAppliesTheTable() {
        TFParGen w(state_);
        // Set_Lang reads state_.texts when it is called, so it is called here directly, after the
        // texts are set and without showing the dialog.
        state_.texts.set(94, "Choose");
        state_.texts.set(275, "Periodic");
        w.Set_Lang();
        QCOMPARE(child<QLabel>(w, "GB_Select_Device_Caption")->text(), QString("Choose"));
        QCOMPARE(child<QComboBox>(w, "CB_MBus_Polls")->itemText(1), QString("Periodic"));
        // state_ is shared by every test of this object, so the changed texts must not leak into
        // later tests.
        state_.texts.reset_to_defaults();
    }

    void profileFourSerialRuleOnUserChoiceOnly() {
        set_profile(4);
        TFParGen w(state_);
        w.show();
        auto* mbus = child<QComboBox>(w, "CB_MBus_Serial");
        auto* slave = child<QComboBox>(w, "CB_Serial_Modbus_Slave");
        QVERIFY(mbus->isVisible());
        // setCurrentIndex does not emit activated, so filling both combos with RS232 from the file
        // applies no rule.
        QCOMPARE(mbus->currentIndex(), 1);  // both RS232 as filled
        QCOMPARE(slave->currentIndex(), 1);
        // activated is what the rule listens to. Choosing RS232 for the M-Bus port moves the slave
        // port off it to index 0, and choosing it for the slave then moves the M-Bus port to 0.
        emit mbus->activated(1);  // the user picks RS232 for the M-Bus port
        QCOMPARE(slave->currentIndex(), 0);
        slave->setCurrentIndex(1);
        emit slave->activated(1);
        QCOMPARE(mbus->currentIndex(), 0);
    }

    void profileSevenShowsItsSections() {
        set_profile(7);
        TFParGen w(state_);
        w.show();
        // Profile 7 swaps the device choice for the wire-present group and shows wireless M-Bus
        // and the port.
        QVERIFY(!child<QGroupBox>(w, "GB_Select_Device")->isVisible());
        QVERIFY(child<QGroupBox>(w, "GB_Sel_Dev_Wire_Present")->isVisible());
        QVERIFY(child<QGroupBox>(w, "GB_wMBus")->isVisible());
        QVERIFY(child<QLineEdit>(w, "E_PORT")->isVisible());
        QVERIFY(!child<QComboBox>(w, "CB_MBus_Baud")->isVisible());
        // Index 1 shows the wired M-Bus settings. It also fixes polling at index 1 and disables
        // that combo.
        child<QComboBox>(w, "CB_SD_Wire_Present_MBus")->setCurrentIndex(1);
        QVERIFY(child<QComboBox>(w, "CB_MBus_Baud")->isVisible());
        QVERIFY(!child<QComboBox>(w, "CB_MBus_Polls")->isEnabled());
        QCOMPARE(child<QComboBox>(w, "CB_MBus_Polls")->currentIndex(), 1);
        child<QLineEdit>(w, "E_MBus_Delay")->setText("65536");
        // The delay check also runs in profile 7 and reports with the same text as in profile 1.
        QCOMPARE(press_ok(w), text(124));
    }

    void unreadableFileIsReportedAndNotOverwritten() {
        { std::ofstream(state_.pargen_file) << "<GeneralParameter><IP_1>"; }
        TFParGen w(state_);
        BoxAnswer box;
        // The timer is queued before show because the error box opens during showing and blocks in
        // its own loop. QTRY_VERIFY then keeps processing events until the lambda has run.
        QTimer::singleShot(50, qApp, [&box] {
            if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box.text = b->text();
                box.seen = true;
                b->button(QMessageBox::Ok)->click();
            }
        });
        w.show();
        QTRY_VERIFY(box.seen);
        // The message names the file that failed to load.
        QVERIFY(box.text.contains("ParGen.xml"));
        // After the error is confirmed, the dialog closes itself.
        QTRY_VERIFY(!w.isVisible());
        // The unreadable file is left exactly as it was, not replaced by defaults.
        QCOMPARE(read_text(state_.pargen_file), std::string("<GeneralParameter><IP_1>"));
    }
};

// QTEST_MAIN creates the QApplication that the widgets and qApp timers need.
QTEST_MAIN(TstTFParGen)
#include "tst_tfpargen.moc"
