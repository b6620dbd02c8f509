// Start_Program: arguments reach the program exactly as given (no shell), a
// program that cannot start is reported, a long-running one is left running
// after the time-out, and the user interface keeps processing non-input events.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "common/process_qt.h"

using gatecraft::Start_Program;

class TestProcess : public QObject {
    Q_OBJECT

private slots:
    // The script writes each argument in brackets to the file named by $0, so quotes, semicolons,
    // $(id) and the empty argument must arrive unchanged; the absent injected file shows no shell
    // interpreted them.
    void arguments_arrive_verbatim() {
        QTemporaryDir dir;
        const QString out = dir.filePath("args.txt");
        const QStringList hostile{"Plant A", "it's \"quoted\"", "x; touch " + dir.filePath("injected"), "$(id)", ""};
        QStringList args{"-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0\"", out};
        args += hostile;
        QVERIFY(Start_Program("/bin/sh", args, 1));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 "[Plant A]\n[it's \"quoted\"]\n[x; touch " + dir.filePath("injected") + "]\n[$(id)]\n[]\n");
        QVERIFY(!QFile::exists(dir.filePath("injected")));
    }

    void program_that_cannot_start() {
        QElapsedTimer clock;
        clock.start();
        // A program that cannot start must be reported as failure, and well within five seconds.
        QVERIFY(!Start_Program("/nonexistent/Romloader7410", {"COM1"}, 0));
        QVERIFY(clock.elapsed() < 5000);
    }

    void waits_until_the_program_ends() {
        QTemporaryDir dir;
        const QString marker = dir.filePath("done");
        // Without a time-out the call returns only after the script has touched its marker.
        QVERIFY(Start_Program("/bin/sh", {"-c", "sleep 0.3; touch \"$0\"", marker}, 0));
        QVERIFY(QFile::exists(marker));
    }

    // With a 300 ms time-out the call returns long before the one-second script ends. The timer
    // ticks show events ran while it waited, and the marker appearing later shows the program kept
    // running.
    void time_out_leaves_the_program_running_and_events_flowing() {
        QTemporaryDir dir;
        const QString marker = dir.filePath("late");
        int ticks = 0;
        QTimer repaint_like;
        connect(&repaint_like, &QTimer::timeout, [&ticks] { ++ticks; });
        repaint_like.start(20);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(Start_Program("/bin/sh", {"-c", "sleep 1; touch \"$0\"", marker}, 0, 300));
        QVERIFY(clock.elapsed() < 900);
        QVERIFY(ticks > 0);
        QVERIFY(!QFile::exists(marker));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
    }
};

QTEST_MAIN(TestProcess)
#include "tst_process.moc"
