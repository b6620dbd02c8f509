// Adapter for the process's command line.
#include "loader/command_line_qt.h"

#include <QtGlobal>

#include "loader/auto_update.h"

#ifdef Q_OS_WIN
#include <QString>
#include <windows.h>
#endif

namespace gatecraft::loader {

std::vector<std::string> loader_program_arguments(int argc, char** argv) {
#ifdef Q_OS_WIN
    (void)argc;
    (void)argv;
    // On Windows argv is ignored. The whole command line comes from the system, is split by
    // split_command_line, and its first item, the program, is dropped.
    auto all = split_command_line(QString::fromWCharArray(GetCommandLineW()).toStdString());
    if (!all.empty()) all.erase(all.begin());
    return all;
#else
    // Skips argv[0]; with argc 1 the result is empty.
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace gatecraft::loader
