// Process start over QProcess: see process_qt.h.
#include "common/process_qt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace gatecraft {

bool Start_Program(const QString& program, const QStringList& arguments, quint8 tipo, int timeout_ms) {
    return Start_Program(program, arguments, tipo, timeout_ms, nullptr);
}

bool Start_Program(const QString& program, const QStringList& arguments, quint8 tipo, int timeout_ms,
                   QPointer<QProcess>* still_running) {
    if (still_running) *still_running = nullptr;
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(arguments);
    // The child writes where we write; captured pipes would fill up and stall it.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef Q_OS_WIN
    process->setCreateProcessArgumentsModifier([tipo](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = tipo == 0 ? SW_SHOWNORMAL : SW_HIDE;
    });
#else
    (void)tipo;  // programs here have no hidden start
#endif
    process->start();
    if (!process->waitForStarted(-1)) {
        delete process;
        return false;
    }
    process->closeWriteChannel();  // nothing to say to it: it sees end of input

    // Wait for the end or the time-out without polling; meanwhile repaints and
    // other non-input events run, clicks and keys wait.
    QEventLoop wait;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(process, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
    deadline.start(timeout_ms);
    if (process->state() != QProcess::NotRunning) wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() == QProcess::NotRunning) {
        delete process;
    } else {
        // Deleting a running QProcess kills it; leave it be and tidy up when it ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        if (still_running) *still_running = process;
    }
    return true;
}

}  // namespace gatecraft
