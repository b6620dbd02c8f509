// Whole-network check: rules per item, then a sweep over the register ranges
// the device serves.
#include "network/network_check.h"

#include <algorithm>
#include <array>

#include "common/profile.h"
#include "network/network_rules.h"
#include "network/network_tables.h"

namespace gatecraft {
namespace {

// The highest register a published range may end on; a claim whose last register is above it
// becomes a BeyondRange finding.
constexpr int64_t kLastRegister = 59999;

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Positions are shown one-based, and variable -1 names only the node: node 0, variable 2 gives
// `node 1 "A", variable 3 "B"`.
std::string item_name(const Network& net, int node, int variable) {
    std::string name = "node " + std::to_string(node + 1) + " " + quoted(net[node].Description);
    if (variable >= 0) {
        name += ", variable " + std::to_string(variable + 1) + " " + quoted(net[node].Var_List[variable].Description);
    }
    return name;
}

// Only an ASCII lowercase first letter is raised, which turns a line starting with item_name's
// "node" into "Node".
std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// Example: first 100, count 4 gives "registers 100-103"; count 1 gives "register 100".
std::string range_text(int64_t first, int64_t count) {
    if (count == 1) return "register " + std::to_string(first);
    return "registers " + std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// One register range that a node (variable -1) or one of its variables publishes; last() is
// inclusive, so first 10 with count 2 ends at 11.
struct Claim {
    int node;
    int variable;
    const char* what;
    int64_t first;
    int64_t count;
    int64_t last() const { return first + count - 1; }
};

// Claims come node by node in network order. Disabled nodes and variables claim nothing, and
// neither does a register field of 0 or less. Manufacturer data counts two bytes per register,
// rounded up, with at least one: MSD_Length 5 gives 3 and length 0 gives 1. The access number
// needs shown options or a wireless node; RSSI needs a wireless node.
std::vector<Claim> register_claims(const Network& net, int profile, int device_variant) {
    const bool extended = uses_extended_layout(profile, device_variant);
    const bool options = extended_node_options_shown(profile, device_variant);
    std::vector<Claim> claims;
    for (int i = 0; i < static_cast<int>(net.size()); ++i) {
        const TNodo& n = net[i];
        if (!is_enabled(n)) continue;
        const bool wireless = is_wireless_node(n, profile);
        if (n.Node_State > 0) claims.push_back({i, -1, "node state", n.Node_State, 1});
        // The identification number is a 32-bit value.
        if (n.Ident_Num > 0) claims.push_back({i, -1, "identification number", n.Ident_Num, 2});
        if (options && n.Manufacturer_Spec > 0) {
            claims.push_back({i, -1, "manufacturer specific data", n.Manufacturer_Spec,
                              std::max<int64_t>(1, (n.MSD_Length + 1) / 2)});
        }
        if ((options || wireless) && n.Access_Number > 0) {
            claims.push_back({i, -1, "access number", n.Access_Number, 1});
        }
        if (wireless && n.RSSI > 0) claims.push_back({i, -1, "RSSI", n.RSSI, 1});
        for (int j = 0; j < static_cast<int>(n.Var_List.size()); ++j) {
            const TVariabile& v = n.Var_List[j];
            if (!v.Enable) continue;
            const RegisterSpan span = variable_register_span(v, extended);
            // A variable-length value of length 0 spans no register and so claims none.
            if (span.count > 0) claims.push_back({i, j, "value", span.first, span.count});
            // With float conversion the device publishes no scale register.
            if (v.Modbus_Scale > 0 && !v.Conv_Float) claims.push_back({i, j, "scale", v.Modbus_Scale, 1});
        }
    }
    return claims;
}

std::string claim_text(const Network& net, const Claim& c) {
    return item_name(net, c.node, c.variable) + " " + range_text(c.first, c.count) + " (" + c.what + ")";
}

}  // namespace

// A profile without capabilities counts as extended; only the Model7410 image family outside the
// Ethernet variant gives false.
bool uses_extended_layout(int profile, int device_variant) {
    // Only model 7410's serial variant keeps the basic image layout.
    const ModelCapabilities* caps = find_capabilities(profile);
    return !(caps && caps->images == ImageFamily::Model7410 &&
             device_variant_of(device_variant) != DeviceVariant::Ethernet);
}

// A time point with its own registers spans 5 from the year register, or 6 in the extended layout.
// A float, or a forced Int32 in the extended layout, spans 2. Otherwise the dimension decides, and
// a variable length is counted in bytes rounded up to registers, with a negative length read as 0:
// length 7 gives 4.
RegisterSpan variable_register_span(const TVariabile& v, bool extended) {
    if (v.Type_Of_Data == kDataTypeTimePoint && v.TP_Mod_Regs) return {v.TP_Mod_Year, extended ? 6 : 5};
    if (v.Conv_Float || (extended && v.Force_Int32)) return {v.Modbus_Register, 2};
    int64_t count = 1;
    switch (v.Dimension) {
        case 0: case 1: count = 1; break;          // 8, 16 bit
        case 2: case 4: case 6: count = 2; break;  // 32, 24 bit, 32 Real
        case 3: count = 4; break;                  // 64 bit
        case 5: count = 3; break;                  // 48 bit
        case kDimensionVariableLength: count = (std::max<int64_t>(v.Length, 0) + 1) / 2; break;
        default: count = 1; break;
    }
    return {v.Modbus_Register, count};
}

namespace {

// Keeps at most kFindingsShownPerKind lines of each kind and counts the rest,
// so that a network where everything clashes gives a readable report in
// bounded time and memory.
class FindingList {
public:
    bool wants(FindingKind kind) const { return shown(kind) < kFindingsShownPerKind; }
    // Adds the finding when there is room; the line is built only then.
    template <class Line>
    void add(FindingKind kind, int node, int variable, Line&& line) {
        // The line is a callable, so the text is built only for a finding that is kept.
        if (wants(kind)) {
            findings_.push_back({kind, node, variable, line()});
            ++count(kind, shown_);
        } else {
            ++count(kind, hidden_);
        }
    }
    // Summary lines follow all shown lines, in the order Rule, BeyondRange, Overlap: 130 broken
    // rules give 100 lines and then "… and 30 more broken rules".
    std::vector<NetworkFinding> take() {
        for (FindingKind kind : {FindingKind::Rule, FindingKind::BeyondRange, FindingKind::Overlap}) {
            const size_t more = count(kind, hidden_);
            if (more == 0) continue;
            findings_.push_back({kind, -1, -1, "\u2026 and " + std::to_string(more) + " more " + plural(kind)});
        }
        return std::move(findings_);
    }

private:
    // The enumerator's value indexes the three-slot arrays, so any new FindingKind needs larger
    // arrays and a case in plural().
    static size_t& count(FindingKind kind, std::array<size_t, 3>& counts) { return counts[static_cast<size_t>(kind)]; }
    size_t shown(FindingKind kind) const { return shown_[static_cast<size_t>(kind)]; }
    static std::string plural(FindingKind kind) {
        switch (kind) {
            case FindingKind::Rule: return "broken rules";
            case FindingKind::Overlap: return "overlapping ranges";
            case FindingKind::BeyondRange: return "ranges above register " + std::to_string(kLastRegister);
        }
        return {};
    }

    std::vector<NetworkFinding> findings_;
    std::array<size_t, 3> shown_{};
    std::array<size_t, 3> hidden_{};
};

}  // namespace

// There are three passes: rule findings, then ranges beyond the last register, then overlaps. Each
// rule message becomes one finding that carries its text number. A disabled node skips its
// variables as well.
std::vector<NetworkFinding> check_network(const Network& net, int profile, int device_variant,
                                          const TextSource& texts) {
    FindingList findings;
    const auto add_rule_findings = [&](const Verdict& verdict, int i, int j) {
        for (const RuleMessage& m : verdict.messages) {
            findings.add(FindingKind::Rule, i, j, [&] {
                return capitalised(item_name(net, i, j)) + ": " + m.wording + " [text " + std::to_string(m.text()) + "]";
            });
        }
    };
    for (int i = 0; i < static_cast<int>(net.size()); ++i) {
        const TNodo& n = net[i];
        if (!is_enabled(n)) continue;
        // Each item is checked in its own position (i, and j or -1), so the rules look at the rest
        // of the network around it.
        add_rule_findings(Controllo_Dati_New_Nodo(node_page_of(n), RuleContext{net, i, -1, profile, texts, device_variant}),
                          i, -1);
        for (int j = 0; j < static_cast<int>(n.Var_List.size()); ++j) {
            if (!n.Var_List[j].Enable) continue;
            add_rule_findings(Controllo_Dati_New_Var(variable_page_of(n.Var_List[j]), false,
                                                     RuleContext{net, i, j, profile, texts, device_variant}),
                              i, j);
        }
    }

    std::vector<Claim> claims = register_claims(net, profile, device_variant);
    for (const Claim& c : claims) {
        if (c.last() > kLastRegister) {
            findings.add(FindingKind::BeyondRange, c.node, c.variable, [&] {
                return capitalised(claim_text(net, c)) + " ends above register " + std::to_string(kLastRegister);
            });
        }
    }
    // Sorted by first register, each range is compared once with the range
    // before it that reaches furthest: a range clashing with many earlier ones
    // is one line, not one per pair, and the search stays O(n log n).
    std::stable_sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.first < b.first; });
    // Example with sorted ranges A 10-13, B 12, C 13-15: B overlaps A, and A keeps the furthest
    // reach. C starts at 13 and overlaps A, then takes over the reach. Each finding is filed under
    // the earlier range's node and variable. stable_sort keeps claims with the same first register
    // in network order.
    size_t reach = 0;  // the claim reaching furthest so far
    for (size_t b = 1; b < claims.size(); ++b) {
        if (claims[b].first <= claims[reach].last()) {
            findings.add(FindingKind::Overlap, claims[reach].node, claims[reach].variable, [&] {
                return capitalised(claim_text(net, claims[reach])) + " overlaps " + claim_text(net, claims[b]);
            });
        }
        if (claims[b].last() > claims[reach].last()) reach = b;
    }
    return findings.take();
}

// A node gets at most one line, and only when it has a variable that is enabled, of fixed
// dimension, not a time point, of a data type with a unit, not converted to float, and without a
// scale register.
std::vector<std::string> unscaled_value_warnings(const Network& net) {
    std::vector<std::string> lines;
    for (int i = 0; i < static_cast<int>(net.size()); ++i) {
        if (!is_enabled(net[i])) continue;
        std::string names;
        int count = 0;
        for (const TVariabile& v : net[i].Var_List) {
            const std::string_view unit = data_type_unit(v.Type_Of_Data);
            const bool numeric = v.Dimension != kDimensionVariableLength && v.Type_Of_Data != kDataTypeTimePoint;
            if (!v.Enable || !numeric || unit.empty() || v.Conv_Float || v.Modbus_Scale > 0) continue;
            // The post-increment leaves out the separator before the first name and counts the
            // names at the same time.
            names += (count++ ? ", " : "") + quoted(v.Description) + " (" + std::string(unit) + ")";
        }
        if (count == 0) continue;
        lines.push_back("Warning: " + item_name(net, i, -1) + ": " + std::to_string(count) +
                        (count == 1 ? " variable publishes" : " variables publish") +
                        " the meter's integer without its decimal exponent: " + names +
                        "; a scale register (ModScale) or float conversion in the network editor publishes it");
    }
    return lines;
}

}  // namespace gatecraft
