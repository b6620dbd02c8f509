// The network editor's page logic without a window: what the node and variable
// pages show for a stored node or variable, the node or variable built from
// the pages, the tree captions, the layout rules of the variable page, the
// copy buffers and the paste dialog's proposal and result, and the import of
// another network file. The windows gather their fields into the forms below
// and call these functions; the checks themselves are in network_rules.h.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "network/network_model.h"
#include "network/network_rules.h"

namespace gatecraft {

// The whole node page as typed: what the rules read plus the remaining
// controls (check boxes and lists).
struct NodeForm {
    NodePage page;
    bool CB_Node_En = false;
    std::string E_New_Node_Desc;
    bool CB_BCDtoINT_IN = false;
    int CB_Swap_IN = 0;
    bool CB_SND_NKE = false;
    bool CB_Reset_App = false;
    int CB_Var_Type = 0;    // list type: 0 "By Type", 1 "By Position"
    int CB_Cut_After = 0;   // index k: k + 1 frames
    // The wireless panel's own check box and lists (profiles 6, 7, 1007).
    bool CB_wMBus_Conv_BCD = false;
    int CB_wMBus_Swap_Ident = 0;
    int CB_wMBus_VarList = 0;
};

// The whole variable page as typed.
struct VariableForm {
    VariablePage page;
    bool CB_Var_En = false;
    std::string E_New_Var_Desc;
    std::string E_VIF_ASCII;
    int CB_Var_FF = 0;
    int CB_Var_Unit = 0;
    int CB_VIFE = 0;
    bool CB_BCDtoINT = false;
    bool CB_Float = false;
    bool CB_Force_Int32 = false;
    int CB_PostOpe = 0;
};

// The node page when the editor is created: unchecked enable box, empty
// description, "Primary ID Node" chosen, every number edit "1", an empty
// wireless panel except key byte 3 at "255".
NodeForm start_node_form();

// The node page filled from a stored node (numbers in decimal); the wireless
// panel shows the node's own wireless fields and its registers.
NodeForm node_form_of(const TNodo& node);

// The node that "ADD NODE" appends (and "MODIFY NODE" writes over the selected
// one, whose variables it keeps). Both ID edits are stored whichever address
// is chosen; the extended options read 0 when not a number and are stored
// even while hidden. Throws gatecraft::Error when an edit that must hold a
// number (the unchosen ID edit, for instance) does not.
TNodo node_from_form(const NodeForm& form, int profile);

// The variable page after a reset: enabled, empty texts, first list entries,
// storage number, tariff and length "0", year register "1", position "1".
VariableForm reset_variable_form();

// The variable page filled from a stored variable; a VIFE beyond the list
// (255) chooses "Not Selected".
VariableForm variable_form_of(const TVariabile& var);

// The variable that "ADD VARIABLE" appends or "MODIFY VARIABLE" stores: every
// field of the page, visible or not; length and year register 0 when not a
// number. Throws gatecraft::Error when a register, the storage number, the
// tariff or the position is not a number.
TVariabile variable_from_form(const VariableForm& form);

// Tree captions: "ID <address> - <description>" for a wired node (the address
// its ID type chooses), "wM-Bus Node - Address <address> - <description>" for
// a wireless node, "VAR - <description>" for a variable.
std::string node_caption(const TNodo& node, int profile);
std::string variable_caption(const TVariabile& var);

// The five read-only boxes after the year register (month to second): Y + 1
// to Y + 5, or "0" each when the text is not a number or not above 0.
std::array<std::string, 5> time_point_boxes(const std::string& year_text);

// What the variable page shows for a node's list type.
struct VariableLayout {
    bool by_type_fields = true;   // data type, plain VIF, function field, unit, storage, tariff, VIFE
    bool position = false;
    bool time_point_group_enabled = false;  // forced on for "By Position"
    bool post_operation = false;
};
VariableLayout variable_page_layout(int var_list_type, int profile, int device_variant);

// The time point group is enabled for "By Position" nodes and for time points.
bool time_point_group_enabled(int var_list_type, int data_type);

// The selection after a deletion: the item that takes the deleted one's place,
// else the one before it, else the parent (or nothing for the last node).
struct Selection {
    int node = -1;
    int variable = -1;
};
Selection selection_after_delete(const Network& network, Selection deleted);

// The node copy buffer's content: every field and its own copies of the
// variables; outside the wireless profiles a wired node without wireless fields.
TNodo node_copy(const TNodo& node, int profile);

// The paste dialog as the editor fills it: the page the rules check, the
// register edits of a node, and for each grid row its label (text 252, 253 or
// 254; 0 for the empty row of a node without variables) and the variable's
// description. rows and page.ASG_MR_Var have the same length.
struct PasteGridRow {
    int label_text = 0;
    std::string description;
};
struct PasteForm {
    PastePage page;
    std::string E_MR_NodeState;
    std::string E_MR_IdentNum;
    std::string E_wMBus_RSSI;
    std::vector<PasteGridRow> rows;
};

inline constexpr int kPasteWiredNode = 1;
inline constexpr int kPasteVariable = 2;
inline constexpr int kPasteWirelessNode = 3;

// Proposals: every edit and cell holds the copy's own value.
PasteForm paste_form_for_variable(const TVariabile& copy);
PasteForm paste_form_for_node(const TNodo& copy, int profile);

// The variable to append after the dialog's OK: the copy with the value,
// scale and year registers of the grid's first block. Throws gatecraft::Error
// when a cell is not a number.
TVariabile pasted_variable(const TVariabile& copy, const PasteForm& form);

// The node to append: the copy with the dialog's identifiers and registers and
// each variable's registers from its block. Throws gatecraft::Error when an
// edit or a cell is not a number; nothing is built then.
TNodo pasted_node(const TNodo& copy, const PasteForm& form, int profile);

// The tree caption of a pasted node: the ID edit of the chosen address as
// typed, or the wireless address of the dialog.
std::string pasted_node_caption(const PasteForm& form, const std::string& description);

// "Import Network": the picked file replaces the project's file, byte for byte
// and atomically. The picked file is read and checked as a network first, so
// that a file the editor cannot load never replaces the project's one. Throws
// gatecraft::Error (the project's file then stays as it was).
void import_network_file(const std::filesystem::path& picked, const std::filesystem::path& project_file,
                         int profile);

// Where the editor keeps a network file it could not read before its first
// save replaces it ("M_Bus.xml.bak" beside it).
std::filesystem::path unreadable_network_backup(const std::filesystem::path& file);

// OK of the editor: saves the network atomically. When the file could not be
// read at the last showing, its bytes are first kept in the backup, so that
// the nodes after the point of failure are not lost with it. Throws
// gatecraft::Error; the file then stays as it was.
void save_edited_network(const Network& network, int profile, const std::filesystem::path& file,
                         bool file_was_unreadable);

}  // namespace gatecraft
