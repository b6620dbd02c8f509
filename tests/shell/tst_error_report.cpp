// The default error report: an exception escaping an event handler is shown
// with its message and the program goes on with the next event.
#include <QtTest>

#include "common/error.h"
#include "modal_helper.h"
#include "shell/application_qt.h"

using namespace gatecraft;

namespace {

// Target object for the test: a User event throws an Error out of event(), a User+1 event is
// counted and accepted, and every other event goes to QObject::event.
class Throwing : public QObject {
public:
    // Counts User+1 events. The test expects 1, which shows the event posted after the throwing
    // one was still delivered.
    int handled = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw Error("File \"ParGen.xml\" is not valid XML");
        if (e->type() == QEvent::User + 1) {
            ++handled;
            return true;
        }
        return QObject::event(e);
    }
};

}  // namespace

class TestErrorReport : public QObject {
    Q_OBJECT

private slots:
    void escaped_exception_is_reported_and_the_program_goes_on() {
        // The cast is valid only because main constructs a GatecraftApplication before running the
        // tests.
        auto* app = static_cast<GatecraftApplication*>(QCoreApplication::instance());
        QStringList reports;
        // Reports are collected in a list instead of shown in a box. The lambda holds the local
        // list by reference, so it must not be called after this slot returns.
        app->set_error_reporter([&reports](const QString& m) { reports << m; });
        Throwing target;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
        // Both posted events are delivered here. The first throws, and the second must still reach
        // the target.
        QCoreApplication::processEvents();
        QCOMPARE(reports, QStringList{"File \"ParGen.xml\" is not valid XML"});
        QCOMPARE(target.handled, 1);
    }

    void default_report_is_an_error_box_with_the_message() {
        // answer_box presses OK on the box that show_error_report opens and returns the box's
        // text.
        const QString shown = testing::answer_box(QMessageBox::Ok, [] { show_error_report("Boom"); });
        QCOMPARE(shown, QStringLiteral("Boom"));
    }
};

int main(int argc, char** argv) {
    // Built before qExec so that QCoreApplication::instance() in the first slot is a
    // GatecraftApplication.
    GatecraftApplication app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_error_report.moc"
