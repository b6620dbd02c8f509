// Romloader7410, the serial loader: writes the firmware image and bank.bin
// into a model 7410 gateway through its serial bootloader, as its command
// line asks. The outcome is what the window shows (and what the run prints,
// line by line, on standard output); the exit code is 0, except in the
// unattended mode (--close-when-done), where it is 1 when the run did not end
// well, so that a script learns it without a click. SIGTERM and SIGINT end the
// run as closing the window does.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <iostream>

#include "loader/TFUpdate.h"
#include "loader/auto_update.h"
#include "loader/command_line_qt.h"
#include "loader/stop_signals.h"

namespace {

constexpr int kSignalPollMs = 50;
constexpr int kExitRunFailed = 1;

int run(int argc, char** argv) {
    using namespace gatecraft::loader;
    QApplication app(argc, argv);
    const std::vector<std::string> args = loader_program_arguments(argc, argv);
    const LoaderMode mode = loader_mode(args);
    const LoaderArguments parsed = parse_loader_arguments(args);
    // Unattended, nothing to do is printed and ends the program instead of a
    // box or an empty window waiting for a click nobody will give.
    if (mode != LoaderMode::Automatic && parsed.close_when_done) {
        std::cout << kNothingToDoMessage << std::endl;
        return kExitRunFailed;
    }
    if (mode == LoaderMode::NothingToDo) {
        std::cout << kNothingToDoMessage << std::endl;
        QMessageBox::critical(nullptr, QString::fromUtf8(kLoaderCaption.data(), kLoaderCaption.size()),
                              QString::fromUtf8(kNothingToDoMessage.data(), kNothingToDoMessage.size()));
        return 0;
    }
    install_stop_signals();
    TFUpdate window(mode, parsed);
    QTimer signal_watch;
    QObject::connect(&signal_watch, &QTimer::timeout, &window, [&window] {
        if (stop_signal() != 0) window.close();
    });
    signal_watch.start(kSignalPollMs);
    window.show();
    app.exec();
    if (const int signal = stop_signal()) return 128 + signal;
    if (parsed.close_when_done && !window.succeeded()) return kExitRunFailed;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The last handler: a failure nobody foresaw is printed, never an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Error: unexpected failure" << std::endl;
    }
    return 2;
}
