// Starting another program and waiting for it: the loaders are separate
// programs that the configurator starts and waits for. Arguments travel as a
// list, never through a shell, so a project name with blanks or quotes reaches
// the program as one argument and can never run anything else.
#pragma once

#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace gatecraft {

// Starts `program` with `arguments`, shown normally when `tipo` is 0 and
// hidden otherwise (where the system has that notion), and waits until it ends
// or `timeout_ms` has passed; a program still running then keeps running.
// While waiting, the user interface takes no input but keeps repainting.
// Returns false when the program could not be started; nothing else about
// its outcome is reported.
bool Start_Program(const QString& program, const QStringList& arguments, quint8 tipo,
                   int timeout_ms = 150000);

// The same; `still_running` receives the process when it still runs after the
// wait (null otherwise, and once it ends), so a caller can refuse to start a
// second one under it.
bool Start_Program(const QString& program, const QStringList& arguments, quint8 tipo, int timeout_ms,
                   QPointer<QProcess>* still_running);

}  // namespace gatecraft
