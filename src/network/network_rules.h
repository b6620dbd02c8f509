// The rules that accept or refuse a node or a variable before the network
// editor adds or changes it, and the identifiers and registers of a pasted
// copy: ranges, the order of the checks, the register conflict search and the
// exact messages. A window gathers its field texts as typed into one of the
// page structs below, calls one function and shows the verdict's messages in
// order, one error box each. The rules never change the network.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/text_source.h"
#include "network/network_model.h"

namespace gatecraft {

// One error box: the table texts it is joined from (a conflict joins two or
// three with the descriptions of the node and variable between them) and the
// composed wording.
struct RuleMessage {
    std::vector<int> text_numbers;
    std::string wording;

    // The first text, the one that tells which check failed.
    int text() const { return text_numbers.empty() ? -1 : text_numbers.front(); }
};

// Accepted when there is nothing to show. Usually one message; an identifier
// clash lets the later checks run, so it may be followed by another one.
struct Verdict {
    std::vector<RuleMessage> messages;
    bool accepted() const { return messages.empty(); }
};

// What every rule reads besides the page: the network, the editor's selection
// (`IND_NODO`, `IND_VAR`, -1 when none), the model profile, the text table and
// the project's device variant (`Sel_Dev` of ParGen.xml, the editor's
// `App_Serie_B2_430`).
struct RuleContext {
    const Network& Nodi_List;
    int32_t IND_NODO = -1;
    int32_t IND_VAR = -1;
    int profile = 1;
    const TextSource& texts;
    int device_variant = 0;
};

// The variable page's fields that the rules read, as typed.
struct VariablePage {
    int CB_Var_ToD = 0;       // data type index
    int CB_Var_Dim = 0;       // dimension index
    std::string E_Length;
    std::string E_Var_MR;     // value register
    std::string E_Scale_MB;   // scale register ("0" for none; empty is refused)
    std::string E_Sto_Num;
    std::string E_Tariff;
    bool CB_TP_MR = false;    // "Use Six Modbus Register"
    std::string E_TP_Year;
    std::string E_Position;   // checked also while hidden
};

// The node page's fields that the rules read, as typed. The wireless panel's
// fields (profiles 6, 7, 1007) are read when CB_MBus_Type is 0 ("wM-Bus").
struct NodePage {
    bool RB_ID_Secondary = false;  // false: "Primary ID Node" chosen
    std::string E_New_Node_ID_Pri;
    std::string E_New_Node_ID_Sec;
    std::string E_Node_State;
    std::string E_Iden;
    std::string E_Manu_Spec_Data;
    std::string E_MSD_Length;
    std::string E_MSD_Offset;
    std::string E_Access_Number;
    int CB_MBus_Type = 1;          // 0 "wM-Bus", 1 "M-Bus on wires"
    std::string E_wMBus_ManID;
    std::string E_wMBus_Add;
    std::string E_wMBus_Ver;
    std::string E_wMBus_DevType;
    bool CB_wMBus_EnKey = false;
    std::array<std::string, kWirelessKeyBytes> E_wMBus_K;  // key bytes 1..16
    std::string E_wMBus_NodeState;
    std::string E_wMBus_Ident;
    std::string E_wMBus_RSSI;
    std::string E_wMBus_Access_Number;
};

// The paste dialog `TFNewIDNode` as typed.
struct PastePage {
    int Form_Type = 1;  // 1 wired node, 2 variable, 3 wireless node
    bool RB_ID_Secondary = false;
    std::string E_New_Node_ID_Pri;
    std::string E_New_Node_ID_Sec;
    std::string E_wMBus_Add;
    // The grid's editable "Index" column without the header: element i is grid
    // row i + 1. Variable k owns elements 3k (value register), 3k + 1 (scale
    // register) and 3k + 2 (year register, 0 for no time point block); a node
    // without variables has one empty row and no block.
    std::vector<std::string> ASG_MR_Var;
};

// The pages as they show a stored node or variable (numbers in decimal, the
// storage number unsigned); the wireless panel shows the node's own fields.
NodePage node_page_of(const TNodo& node);
VariablePage variable_page_of(const TVariabile& var);

// The variable page before "ADD VARIABLE" (newvar true) or "MODIFY VARIABLE"
// (newvar false: the variable at IND_NODO, IND_VAR is left out of the search).
Verdict Controllo_Dati_New_Var(const VariablePage& page, bool newvar, const RuleContext& context);

// The conflict search over enabled nodes and their enabled variables: the
// message of the first conflict, or nothing. Reg_RE_Mod 0 means no scale
// register, Reg_TP 0 no time point block.
std::optional<RuleMessage> Check_Registers(int32_t Reg_Mod, int32_t Reg_RE_Mod, int32_t Reg_TP, bool NewVar,
                                           const RuleContext& context);

// The node page before "ADD NODE" or "MODIFY NODE" (a node selected, IND_VAR -1).
Verdict Controllo_Dati_New_Nodo(const NodePage& page, const RuleContext& context);

// Whether another node already uses the identifier (type_ID 0 primary, 1
// secondary): its message, or nothing when it is free. The selected node is
// left out only while it is being modified (IND_VAR -1); disabled nodes count.
std::optional<RuleMessage> Check_Node_ID(int32_t ID, int32_t type_ID, const RuleContext& context);

// The same against every node, for the paste dialog.
std::optional<RuleMessage> Check_Node_ID2(int32_t ID, int32_t type_ID, const RuleContext& context);

// OK of the paste dialog: accepted means the dialog closes with OK.
Verdict check_paste_dialog(const PastePage& page, const RuleContext& context);

// Which parts of the node page are shown, so that the rules check exactly
// what the user can see: the extended options (cut-after, manufacturer
// specific data, access number) ...
bool extended_node_options_shown(int profile, int device_variant);
// ... and the node page's own access number field, which a wireless node
// replaces by the one of its panel.
bool node_access_number_shown(int profile, int device_variant, int mbus_type);

}  // namespace gatecraft
