// Gatecraft, the configurator: the application with its default error report,
// the main window first (its creation sets up the workspace, the settings and
// the texts), then the message loop until the main window closes. What the
// default error report cannot catch (a failure while the main window is built)
// is printed and shown by the last handler here, and the program ends with 2.
#include <iostream>

#include "shell/TFGatecraftFirmWare.h"
#include "shell/app_state.h"
#include "shell/application_qt.h"
#include "shell/projects.h"
#include "shell/workspace_location.h"

int main(int argc, char** argv) {
    gatecraft::GatecraftApplication app(argc, argv);
    try {
        gatecraft::AppState state;
        // The folder of the running executable, or the user's data folder
        // when the program is installed where the user cannot write.
        const std::filesystem::path workspace = gatecraft::program_workspace();
        gatecraft::TFGatecraftFirmWare main_window(state, workspace, GATECRAFT_PROFILE);
        main_window.show();
        return app.exec();
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << std::endl;
        gatecraft::show_error_report(QString::fromUtf8(e.what()));
    } catch (...) {
        std::cerr << "Error: unexpected failure" << std::endl;
    }
    return 2;
}
