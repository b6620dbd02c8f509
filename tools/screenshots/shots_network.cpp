// Screenshots of the network editor with a small sample network (a node
// selected, then a variable selected) and of the paste dialog proposing the
// copy of a node with three variables.
#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "common/project_files.h"
#include "network/TFMeter_Bus.h"
#include "network/TFNewIDNode.h"
#include "network/editor_pages.h"
#include "network/network_file.h"
#include "screenshot_registry.h"
#include "shell/app_state.h"

namespace gatecraft::shots {
namespace {

// Every sample variable is enabled, with Position 1 and TP_Mod_Year 1. The register, dimension and
// type codes are stored as passed.
TVariabile sample_variable(const char* desc, int reg, int dim, int type) {
    TVariabile v;
    v.Enable = true;
    v.Description = desc;
    v.Modbus_Register = reg;
    v.Dimension = dim;
    v.Type_Of_Data = type;
    v.Position = 1;
    v.TP_Mod_Year = 1;
    return v;
}

// The water meter starts as a copy of the heat meter, so it shares Node_Pri 5 and MSD_Length 1. It
// overrides the description, ID type, secondary address, its two register numbers and the variable
// list, which has one entry.
Network sample_network() {
    TNodo heat;
    heat.Enable = 1;
    heat.Description = "Heat meter flat 1";
    heat.Node_Pri = 5;
    heat.Node_Sec = 1;
    heat.Node_State = 100;
    heat.Ident_Num = 101;
    heat.MSD_Length = 1;
    heat.Var_List = {sample_variable("Energy", 1, 2, 0), sample_variable("Volume", 3, 2, 2),
                     sample_variable("Flow temperature", 5, 1, 12)};
    TNodo water = heat;
    water.Description = "Water meter";
    water.Node_ID_Type = 1;
    water.Node_Sec = 12345678;
    water.Node_State = 102;
    water.Ident_Num = 103;
    water.Var_List = {sample_variable("Volume", 10, 2, 2)};
    return {heat, water};
}

// `dir` is declared before `state`, so the temporary folder exists when the constructor body uses
// its path. The folder is deleted when the SampleProject is destroyed.
struct SampleProject {
    QTemporaryDir dir;
    AppState state;
    SampleProject() {
        state.profile = 1;
        state.project_name = "Sample";
        state.project_folder = dir.path().toStdString();
        state.mbus_file = state.project_folder / kMBusFileName;
        state.pargen_file = state.project_folder / kParGenFileName;
        // The network is saved under profile 1, matching state.profile, before any window is built
        // on this state.
        save_network(sample_network(), 1, state.mbus_file);
    }
};

// `node` picks a child of the first top-level item. `variable` -1 selects that node itself;
// otherwise it selects the node's child with that index. Both indices must exist in the tree built
// from the sample network. The registrations pass node 0 with -1 or 1.
bool shoot_editor(const QString& png, int node, int variable) {
    SampleProject project;
    if (!project.dir.isValid()) return false;
    TFMeter_Bus window(project.state);
    window.resize(900, 640);
    window.show();
    QTreeWidgetItem* item = window.TW->topLevelItem(0)->child(node);
    window.TW->setCurrentItem(variable >= 0 ? item->child(variable) : item);
    // Lets the selection and the layout be painted before grab.
    QApplication::processEvents();
    const bool ok = window.grab().save(png);
    window.hide();
    return ok;
}

bool shoot_paste_dialog(const QString& png) {
    SampleProject project;
    if (!project.dir.isValid()) return false;
    const Network network = sample_network();
    TFNewIDNode dialog(project.state);
    // Proposes pasting a copy of the heat meter, the node with three variables.
    dialog.Fill(paste_form_for_node(node_copy(network[0], 1), 1), network, 0, -1, 0);
    dialog.resize(560, 480);
    dialog.show();
    QApplication::processEvents();
    const bool ok = dialog.grab().save(png);
    dialog.hide();
    return ok;
}

const ShotRegistration node_selected{"tfmeter_bus_node", [](const QString& png) {
                                         return shoot_editor(png, 0, -1);
                                     }};
const ShotRegistration variable_selected{"tfmeter_bus_variable", [](const QString& png) {
                                             return shoot_editor(png, 0, 1);
                                         }};
const ShotRegistration paste_dialog{"tfnewidnode_paste_node", [](const QString& png) {
                                        return shoot_paste_dialog(png);
                                    }};

}  // namespace
}  // namespace gatecraft::shots
