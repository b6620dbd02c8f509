// Romloader7410, the serial loader: writes the firmware image and bank.bin
// into a model 7410 gateway through its serial bootloader, as its command
// line asks. The exit code is always 0; the outcome is what the window shows
// (and what the run prints, line by line, on standard output).
#include <QApplication>
#include <QMessageBox>
#include <iostream>

#include "loader/TFUpdate.h"
#include "loader/auto_update.h"
#include "loader/command_line_qt.h"

int main(int argc, char** argv) {
    using namespace gatecraft::loader;
    QApplication app(argc, argv);
    const std::vector<std::string> args = loader_program_arguments(argc, argv);
    const LoaderMode mode = loader_mode(args);
    if (mode == LoaderMode::NothingToDo) {
        std::cout << kNothingToDoMessage << std::endl;
        QMessageBox::critical(nullptr, QString::fromUtf8(kLoaderCaption.data(), kLoaderCaption.size()),
                              QString::fromUtf8(kNothingToDoMessage.data(), kNothingToDoMessage.size()));
        return 0;
    }
    TFUpdate window(mode, parse_loader_arguments(args));
    window.show();
    app.exec();
    return 0;
}
