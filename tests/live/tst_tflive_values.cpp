// The Live Values window on the sample project: the register map fills the
// table without contacting anybody; started against a loopback port where no
// gateway listens, every row says so and the meters are "not answering"
// within the time-out, and the window keeps answering meanwhile.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTableWidget>
#include <QTcpServer>
#include <QtTest>

#include "common/profile.h"
#include "live/TFLive_Values.h"
#include "shell/app_state.h"

using namespace gatecraft;

class TstLiveValues : public QObject {
    Q_OBJECT

    AppState state_;

    void SetUp() {
        state_.profile = 1;
        state_.software_code = std::string(profile_info(1).software_code);
        state_.project_name = "Demo";
        state_.project_folder = std::filesystem::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    }

private slots:
    void initTestCase() { SetUp(); }

    void shows_the_register_map_of_the_project() {
        TFLive_Values window(state_);
        QVERIFY(window.FormShow());
        QVERIFY(!window.register_map().empty());
        QCOMPARE(window.table()->rowCount(), static_cast<int>(window.register_map().size()));
        QCOMPARE(window.table()->item(0, 0)->text(), QString("1-2"));
        QCOMPARE(window.table()->horizontalHeaderItem(0)->text(), QString("Register"));
        // The project's gateway address is offered, not contacted.
        QCOMPARE(window.address_edit()->text(), QString("192.168.0.10:502"));
        window.Btn_CopyClick();
        QVERIFY(QApplication::clipboard()->text().startsWith("first,last,kind,node,variable,raw,value,unit,status"));
    }

    void a_gateway_that_does_not_answer_shows_as_such() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();  // nobody listens there now

        TFLive_Values window(state_);
        QVERIFY(window.FormShow());
        window.address_edit()->setText(QString("127.0.0.1:%1").arg(port));
        window.Btn_StartClick();
        QTRY_COMPARE_WITH_TIMEOUT(window.table()->item(0, 6)->text(), QString("not connected"), 5000);
        QCOMPARE(window.table()->item(0, 7)->text(), QString("not answering"));
        window.Btn_StopClick();
    }
};

QTEST_MAIN(TstLiveValues)
#include "tst_tflive_values.moc"
