// Node and variable rules of the network editor. Each check composes the
// message the window will show; the first failure ends a check list, except
// an identifier clash, after which the remaining checks still run so that the
// user sees every reason at once.
#include "network/network_rules.h"

#include <initializer_list>

#include "common/int_text.h"
#include "common/profile.h"
#include "network/network_tables.h"

namespace gatecraft {
namespace {

// Register numbering of the published values: a value register lies in
// 1..59999; any other register in 0..59999, 0 meaning "not published".
constexpr int32_t kMaxRegister = 59999;
// A time point block takes the year register and the five after it.
constexpr int32_t kMaxYearRegister = kMaxRegister - 4;
// Upper bounds of the page fields; the lower bounds are written at each check, and every range is
// inclusive at both ends.
constexpr int32_t kMaxPrimaryAddress = 255;
constexpr int32_t kMaxSecondaryAddress = 99999999;
// These bounds do not fit in int32_t, so their fields are read with field64.
constexpr int64_t kMaxStorageNumber = 0xFFFFFFFFLL;
constexpr int64_t kMaxTariff = 0xFFFFF;
constexpr int32_t kMaxVariableLength = 191;
constexpr int32_t kMaxPosition = 512;
constexpr int32_t kMaxManufacturerId = 0xFFFF;
constexpr int64_t kMaxWirelessAddress = 0xFFFFFFFFLL;
constexpr int32_t kMaxByte = 0xFF;
// MSD length runs 1..241 and offset 0..240, and their sum may not pass 241: length 200 with offset
// 50 gives 250 and is refused with text 239.
constexpr int32_t kMaxMsdLength = 241;
constexpr int32_t kMaxMsdOffset = 240;

// Empty or not a number reads as -1, below every range.
int32_t field(const std::string& text) { return int_or(text, -1); }
// The 64-bit reading, for fields whose bound does not fit in int32_t; it also gives -1 on empty or
// non-numeric text.
int64_t field64(const std::string& text) { return int64_or(text, -1); }

bool in_range(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// A message carries the ids of the texts it was built from together with the composed text.
RuleMessage plain(const TextSource& texts, int text) { return {{text}, texts[text]}; }

// A conflict message: text A, the node's description, text B, and for a
// variable its description and text C, joined with nothing in between.
RuleMessage conflict(const TextSource& texts, int a, const TNodo& node, int b) {
    return {{a, b}, texts[a] + node.Description + texts[b]};
}
RuleMessage conflict(const TextSource& texts, int a, const TNodo& node, int b, const TVariabile& var, int c) {
    return {{a, b, c}, texts[a] + node.Description + texts[b] + var.Description + texts[c]};
}

// Collects the messages of one check list.
class Checks {
public:
    // Use one Checks per check list; take() moves the verdict out, so call it once, at the end.
    explicit Checks(const TextSource& texts) : texts_(texts) {}

    // Fails with `text` unless `ok`; returns `ok` so a caller can stop.
    bool require(bool ok, int text) {
        if (!ok) verdict_.messages.push_back(plain(texts_, text));
        return ok;
    }
    void add(RuleMessage m) { verdict_.messages.push_back(std::move(m)); }
    Verdict take() { return std::move(verdict_); }

private:
    const TextSource& texts_;
    Verdict verdict_;
};

// Checks an enabled node's own registers against a new value register R, scale register S (0:
// none) and time point year Y (0: none). The checks in this file pass R of at least 1, so a node
// register left at 0 never matches it; RSSI counts only for wireless nodes that publish it.
std::optional<RuleMessage> node_conflict(const TNodo& node, bool wireless, int32_t R, int32_t S, int32_t Y,
                                         const TextSource& texts) {
    const bool rssi = wireless && node.RSSI > 0;
    // N1..N3: the value register.
    if (node.Node_State == R) return conflict(texts, 177, node, 178);
    if (node.Ident_Num == R) return conflict(texts, 179, node, 180);
    if (rssi && node.RSSI == R) return conflict(texts, 370, node, 371);
    // N4..N6: the scale register.
    if (S > 0 && node.Node_State == S) return conflict(texts, 181, node, 182);
    if (S > 0 && node.Ident_Num == S) return conflict(texts, 183, node, 184);
    if (S > 0 && rssi && node.RSSI == S) return conflict(texts, 372, node, 373);
    // N7..N9: the six registers of a new time point block.
    if (Y > 0 && in_range(node.Node_State, Y, int64_t{Y} + 5)) return conflict(texts, 185, node, 186);
    if (Y > 0 && in_range(node.Ident_Num, Y, int64_t{Y} + 5)) return conflict(texts, 187, node, 188);
    if (Y > 0 && rssi && in_range(node.RSSI, Y, int64_t{Y} + 5)) return conflict(texts, 374, node, 375);
    return std::nullopt;
}

// Checks one existing enabled variable v against R, S and Y; v's scale and v's time point block
// are compared too, and the first overlap found decides the message.
std::optional<RuleMessage> variable_conflict(const TNodo& node, const TVariabile& v, int32_t R, int32_t S,
                                             int32_t Y, const TextSource& texts) {
    const int64_t reg = v.Modbus_Register;
    const int64_t scale = v.Modbus_Scale;
    // The other variable's own time point block, when it publishes one.
    const bool block = v.TP_Mod_Regs && v.TP_Mod_Year > 0;
    const int64_t T = v.TP_Mod_Year;
    if (reg == R) return conflict(texts, 189, node, 190, v, 191);
    if (scale == R) return conflict(texts, 192, node, 193, v, 194);
    // R is compared with v's six-register block T..T+5.
    if (block && in_range(R, T, T + 5)) return conflict(texts, 195, node, 196, v, 197);
    if (S > 0 && reg == S) return conflict(texts, 198, node, 199, v, 200);
    if (S > 0 && scale == S) return conflict(texts, 201, node, 202, v, 203);
    // S is compared with T..T+4, and v's registers with Y..Y+4, five registers each.
    if (S > 0 && block && in_range(S, T, T + 4)) return conflict(texts, 204, node, 205, v, 206);
    if (Y > 0 && in_range(reg, Y, int64_t{Y} + 4)) return conflict(texts, 207, node, 208, v, 209);
    if (Y > 0 && in_range(scale, Y, int64_t{Y} + 4)) return conflict(texts, 210, node, 211, v, 212);
    // V9, V10: a new block may not start within four registers of another one.
    if (Y > 0 && block && in_range(T, Y, int64_t{Y} + 4)) return conflict(texts, 213, node, 214, v, 215);
    if (Y > 0 && block && in_range(T + 4, Y, int64_t{Y} + 4)) return conflict(texts, 216, node, 217, v, 218);
    return std::nullopt;
}

// Finds the first node with the same address type and address. With skip_selected, it passes over
// the selected node when that node is selected alone (being modified), and in a wireless profile
// it passes over every wireless node; without skip_selected, every node counts. Returns
// text_selected when the match is the selected node.
std::optional<RuleMessage> find_node_id(int32_t ID, int32_t type_ID, const RuleContext& c, bool skip_selected,
                                        int text_selected, int text_other) {
    const bool wireless_profile = is_wireless_profile(c.profile);
    for (size_t i = 0; i < c.Nodi_List.size(); ++i) {
        const TNodo& n = c.Nodi_List[i];
        const bool selected = static_cast<int64_t>(i) == c.IND_NODO;
        if (skip_selected) {
            if (selected && c.IND_VAR == -1) continue;
            if (wireless_profile && is_wireless_node(n, c.profile)) continue;
        }
        if (n.Node_ID_Type != type_ID) continue;
        if ((type_ID == 1 ? n.Node_Sec : n.Node_Pri) != ID) continue;
        return plain(c.texts, selected ? text_selected : text_other);
    }
    return std::nullopt;
}

// The address of the chosen radio button, range-checked; only that one is
// checked, the other edit may hold anything.
std::optional<int32_t> chosen_address(bool secondary, const std::string& primary_text,
                                      const std::string& secondary_text, int primary_error, int secondary_error,
                                      Checks& checks) {
    const int32_t id = field(secondary ? secondary_text : primary_text);
    // An invalid address adds one message and returns nothing, which ends the caller's checks.
    const bool ok = secondary ? checks.require(in_range(id, 0, kMaxSecondaryAddress), secondary_error)
                              : checks.require(in_range(id, 0, kMaxPrimaryAddress), primary_error);
    if (!ok) return std::nullopt;
    return id;
}

// The extended options of a node page (manufacturer specific data and the
// page's own access number) against the node's state and identification
// number registers.
void check_extended_options(const NodePage& p, int32_t state, int32_t ident, bool wireless, const RuleContext& c,
                            Checks& checks) {
    // Checks the manufacturer data register M, then its length and offset, then the access number
    // A; 0 in M or A means unused, so each clash check needs both sides to be at least 1.
    if (!extended_node_options_shown(c.profile, c.device_variant)) return;
    const int32_t M = field(p.E_Manu_Spec_Data);
    if (!checks.require(in_range(M, 0, kMaxRegister), 234)) return;
    if (!checks.require(!(M >= 1 && ident >= 1 && M == ident), 235)) return;
    if (!checks.require(!(M >= 1 && state >= 1 && M == state), 236)) return;
    // Length and offset are read only when M publishes data.
    if (M >= 1) {
        const int32_t length = field(p.E_MSD_Length);
        const int32_t offset = field(p.E_MSD_Offset);
        if (!checks.require(in_range(length, 1, kMaxMsdLength), 237)) return;
        if (!checks.require(in_range(offset, 0, kMaxMsdOffset), 238)) return;
        if (!checks.require(length + offset <= kMaxMsdLength, 239)) return;
    }
    // Passing mbus_type 0 for a wireless node hides the access number here in wireless profiles;
    // check_wireless_node checks its own access field instead.
    if (!node_access_number_shown(c.profile, c.device_variant, wireless ? 0 : 1)) return;
    const int32_t A = field(p.E_Access_Number);
    if (!checks.require(in_range(A, 0, kMaxRegister), 384)) return;
    if (A >= 1) {
        if (!checks.require(!(ident >= 1 && A == ident), 385)) return;
        if (!checks.require(!(state >= 1 && A == state), 386)) return;
        if (!checks.require(!(M >= 1 && A == M), 387)) return;
    }
}

// A wired node is checked in this order: address, then state and identification registers, then
// the extended options; any range failure stops the list.
void check_wired_node(const NodePage& p, const RuleContext& c, Checks& checks) {
    const auto id = chosen_address(p.RB_ID_Secondary, p.E_New_Node_ID_Pri, p.E_New_Node_ID_Sec, 229, 230, checks);
    if (!id) return;
    // A clash refuses the node but the register checks still run.
    if (auto clash = Check_Node_ID(*id, p.RB_ID_Secondary ? 1 : 0, c)) checks.add(std::move(*clash));
    const int32_t state = field(p.E_Node_State);
    const int32_t ident = field(p.E_Iden);
    if (!checks.require(in_range(state, 0, kMaxRegister), 231)) return;
    if (!checks.require(in_range(ident, 0, kMaxRegister), 232)) return;
    if (!checks.require(!(state >= 1 && ident >= 1 && state == ident), 233)) return;
    check_extended_options(p, state, ident, false, c, checks);
}

// A wireless node is checked in this order: radio identity fields, key bytes, the four register
// fields, their pairwise clashes, then the extended options.
void check_wireless_node(const NodePage& p, const RuleContext& c, Checks& checks) {
    if (!checks.require(in_range(field(p.E_wMBus_ManID), 0, kMaxManufacturerId), 322)) return;
    if (!checks.require(in_range(field64(p.E_wMBus_Add), 0, kMaxWirelessAddress), 323)) return;
    if (!checks.require(in_range(field(p.E_wMBus_Ver), 0, kMaxByte), 324)) return;
    if (!checks.require(in_range(field(p.E_wMBus_DevType), 0, kMaxByte), 325)) return;
    if (p.CB_wMBus_EnKey) {
        for (int k = 0; k < kWirelessKeyBytes; ++k) {
            // Each key byte has its own text: byte 0 gives 326 and byte 15 gives 341.
            if (!checks.require(in_range(field(p.E_wMBus_K[k]), 0, kMaxByte), 326 + k)) return;
        }
    }
    const int32_t state = field(p.E_wMBus_NodeState);
    const int32_t ident = field(p.E_wMBus_Ident);
    const int32_t rssi = field(p.E_wMBus_RSSI);
    const int32_t access = field(p.E_wMBus_Access_Number);
    if (!checks.require(in_range(state, 0, kMaxRegister), 231)) return;
    if (!checks.require(in_range(ident, 0, kMaxRegister), 232)) return;
    if (!checks.require(in_range(rssi, 0, kMaxRegister), 367)) return;
    if (!checks.require(in_range(access, 0, kMaxRegister), 380)) return;
    struct Pair {
        int32_t a, b;
        int text;
    };
    // The six pairs cover every pairing of the four registers; a pair clashes only when both are
    // at least 1 and equal, and the first clash stops the list.
    for (const Pair& pair : {Pair{ident, state, 233}, Pair{ident, rssi, 368}, Pair{ident, access, 381},
                             Pair{state, rssi, 369}, Pair{state, access, 382}, Pair{rssi, access, 383}}) {
        if (!checks.require(!(pair.a >= 1 && pair.b >= 1 && pair.a == pair.b), pair.text)) return;
    }
    check_extended_options(p, state, ident, true, c, checks);
}

}  // namespace

// Unknown profiles show no extended options; the serial bank and 7410 families show them only for
// the Ethernet device variant.
bool extended_node_options_shown(int profile, int device_variant) {
    const ModelCapabilities* caps = find_capabilities(profile);
    if (!caps) return false;
    const bool ethernet = device_variant_of(device_variant) == DeviceVariant::Ethernet;
    switch (caps->images) {
        case ImageFamily::Model7410:  // the Ethernet variant's extended layout only
        case ImageFamily::SerialBank: return ethernet;
        case ImageFamily::SerialOrGeneral:
        case ImageFamily::General: return true;
    }
    // Reached only for an image family value outside the listed cases.
    return false;
}

// Also hidden for wireless nodes (mbus_type 0) in a wireless profile.
bool node_access_number_shown(int profile, int device_variant, int mbus_type) {
    return extended_node_options_shown(profile, device_variant) &&
           !(is_wireless_profile(profile) && mbus_type == 0);
}

// Fills a node page with the node's values as text; the wireless state, identification and access
// fields reuse the wired strings, so both pages show the same registers.
NodePage node_page_of(const TNodo& n) {
    NodePage p;
    p.RB_ID_Secondary = n.Node_ID_Type == 1;
    p.E_New_Node_ID_Pri = std::to_string(n.Node_Pri);
    p.E_New_Node_ID_Sec = std::to_string(n.Node_Sec);
    p.E_Node_State = std::to_string(n.Node_State);
    p.E_Iden = std::to_string(n.Ident_Num);
    p.E_Manu_Spec_Data = std::to_string(n.Manufacturer_Spec);
    p.E_MSD_Length = std::to_string(n.MSD_Length);
    p.E_MSD_Offset = std::to_string(n.MSD_Offset);
    p.E_Access_Number = std::to_string(n.Access_Number);
    p.CB_MBus_Type = n.MBus_Type;
    p.E_wMBus_ManID = n.wMBus_ManID;
    p.E_wMBus_Add = n.wMBus_Add;
    p.E_wMBus_Ver = n.wMBus_Ver;
    p.E_wMBus_DevType = n.wMBus_DevType;
    p.CB_wMBus_EnKey = n.wMBus_En_Key == 1;
    p.E_wMBus_K = n.wMBus_Key;
    p.E_wMBus_NodeState = p.E_Node_State;
    p.E_wMBus_Ident = p.E_Iden;
    p.E_wMBus_RSSI = std::to_string(n.RSSI);
    p.E_wMBus_Access_Number = p.E_Access_Number;
    return p;
}

// Fills the variable page fields that the variable rules read, writing numbers as decimal text.
VariablePage variable_page_of(const TVariabile& v) {
    VariablePage p;
    p.CB_Var_ToD = v.Type_Of_Data;
    p.CB_Var_Dim = v.Dimension;
    p.E_Length = std::to_string(v.Length);
    p.E_Var_MR = std::to_string(v.Modbus_Register);
    p.E_Scale_MB = std::to_string(v.Modbus_Scale);
    p.E_Sto_Num = std::to_string(v.Storage_Number);
    p.E_Tariff = std::to_string(v.Tariff);
    p.CB_TP_MR = v.TP_Mod_Regs;
    p.E_TP_Year = std::to_string(v.TP_Mod_Year);
    p.E_Position = std::to_string(v.Position);
    return p;
}

// Scans enabled nodes in order, each node's registers before its enabled variables, and returns
// the first conflict; with NewVar false, the selected variable is skipped.
std::optional<RuleMessage> Check_Registers(int32_t Reg_Mod, int32_t Reg_RE_Mod, int32_t Reg_TP, bool NewVar,
                                           const RuleContext& c) {
    for (size_t i = 0; i < c.Nodi_List.size(); ++i) {
        const TNodo& node = c.Nodi_List[i];
        if (!is_enabled(node)) continue;
        if (auto m = node_conflict(node, is_wireless_node(node, c.profile), Reg_Mod, Reg_RE_Mod, Reg_TP, c.texts)) {
            return m;
        }
        for (size_t j = 0; j < node.Var_List.size(); ++j) {
            const TVariabile& v = node.Var_List[j];
            if (!v.Enable) continue;
            // Modifying a variable must not find the variable itself.
            if (!NewVar && static_cast<int64_t>(i) == c.IND_NODO && static_cast<int64_t>(j) == c.IND_VAR) continue;
            if (auto m = variable_conflict(node, v, Reg_Mod, Reg_RE_Mod, Reg_TP, c.texts)) return m;
        }
    }
    return std::nullopt;
}

// The checks run in order and the first failure returns alone; the register scan runs last, only
// when every field has passed, and adds at most one message.
Verdict Controllo_Dati_New_Var(const VariablePage& p, bool newvar, const RuleContext& c) {
    Checks checks(c.texts);
    const int32_t R = field(p.E_Var_MR);
    const int32_t S = field(p.E_Scale_MB);
    if (!checks.require(in_range(R, 1, kMaxRegister), 219)) return checks.take();
    if (!checks.require(in_range(S, 0, kMaxRegister), 220)) return checks.take();
    if (!checks.require(R != S, 221)) return checks.take();
    if (!checks.require(in_range(field64(p.E_Sto_Num), 0, kMaxStorageNumber), 222)) return checks.take();
    if (!checks.require(in_range(field64(p.E_Tariff), 0, kMaxTariff), 223)) return checks.take();
    // Length is read only for the variable length dimension; other dimensions ignore the field.
    if (p.CB_Var_Dim == kDimensionVariableLength &&
        !checks.require(in_range(field(p.E_Length), 0, kMaxVariableLength), 224)) {
        return checks.take();
    }
    // Y stays 0 (no block) unless the data type is a time point with separate registers.
    int32_t Y = 0;
    if (p.CB_Var_ToD == kDataTypeTimePoint && p.CB_TP_MR) {
        Y = field(p.E_TP_Year);
        if (!checks.require(in_range(Y, 1, kMaxYearRegister), 225)) return checks.take();
    }
    if (Y >= 1) {
        // With Y=98, R=100 falls in 98..103 and is refused with text 226.
        if (!checks.require(!in_range(R, Y, int64_t{Y} + 5), 226)) return checks.take();
        if (!checks.require(!(S >= 1 && in_range(S, Y, int64_t{Y} + 5)), 227)) return checks.take();
    }
    // Position is checked for every variable, whatever the node's list type.
    if (!checks.require(in_range(field(p.E_Position), 1, kMaxPosition), 228)) return checks.take();
    if (auto m = Check_Registers(R, S, Y, newvar, c)) checks.add(std::move(*m));
    return checks.take();
}

Verdict Controllo_Dati_New_Nodo(const NodePage& p, const RuleContext& c) {
    Checks checks(c.texts);
    // The wireless checks apply only in a wireless profile when the page selects wM-Bus (type 0);
    // every other node gets the wired checks.
    if (is_wireless_profile(c.profile) && p.CB_MBus_Type == 0) {
        check_wireless_node(p, c, checks);
    } else {
        check_wired_node(p, c, checks);
    }
    return checks.take();
}

// Skips the node being modified and wireless nodes; gives text 241 for the selected node and 242
// for another.
std::optional<RuleMessage> Check_Node_ID(int32_t ID, int32_t type_ID, const RuleContext& c) {
    return find_node_id(ID, type_ID, c, true, 241, 242);
}

// No node is skipped, and one text is used whatever node matches.
std::optional<RuleMessage> Check_Node_ID2(int32_t ID, int32_t type_ID, const RuleContext& c) {
    return find_node_id(ID, type_ID, c, false, 240, 240);
}

// Form_Type 1 checks a wired address and 3 a wireless address; other types check only the register
// grid.
Verdict check_paste_dialog(const PastePage& p, const RuleContext& c) {
    Checks checks(c.texts);
    if (p.Form_Type == 1) {
        const auto id = chosen_address(p.RB_ID_Secondary, p.E_New_Node_ID_Pri, p.E_New_Node_ID_Sec, 268, 269, checks);
        if (!id) return checks.take();
        if (auto clash = Check_Node_ID2(*id, p.RB_ID_Secondary ? 1 : 0, c)) checks.add(std::move(*clash));
    } else if (p.Form_Type == 3) {
        if (!checks.require(in_range(field64(p.E_wMBus_Add), 0, kMaxWirelessAddress), 343)) return checks.take();
    }
    const auto cell = [&](size_t row) { return field(p.ASG_MR_Var[row]); };
    // The grid is read as triples R, S, Y, one per pasted variable; a trailing partial triple is
    // skipped, so with 7 cells triples start only at 0 and 3.
    for (size_t k = 0; 3 * k + 2 < p.ASG_MR_Var.size(); ++k) {
        const int32_t R = cell(3 * k);
        const int32_t S = cell(3 * k + 1);
        const int32_t Y = cell(3 * k + 2);
        // A range failure ends the grid check but keeps the messages already gathered.
        if (!checks.require(in_range(R, 1, kMaxRegister), 270)) break;
        if (!checks.require(in_range(S, 0, kMaxRegister), 271)) break;
        // Here Y may be 0, meaning no time point block.
        if (!checks.require(in_range(Y, 0, kMaxYearRegister), 272)) break;
        // A conflict refuses the paste but the next blocks are still checked.
        if (auto m = Check_Registers(R, S, Y, true, c)) checks.add(std::move(*m));
    }
    return checks.take();
}

}  // namespace gatecraft
