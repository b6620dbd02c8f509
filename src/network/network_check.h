// A check of a whole stored network, for the command line: every enabled node
// and variable is put through the editor's rules as if it were being modified,
// and the registers the device will actually serve (with their real widths)
// are compared, which the editor's equality checks cannot do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/text_source.h"
#include "network/network_model.h"

namespace gatecraft {

enum class FindingKind {
    Rule,        // a rule of the editor that the stored values break
    Overlap,     // two published register ranges share registers
    BeyondRange, // a published range ends above the last register
};

struct NetworkFinding {
    FindingKind kind;
    int node;      // position in the network
    int variable;  // position in the node, -1 for the node itself
    std::string line;  // one line naming the node and the variable
};

// How many Modbus registers the device serves for a variable, and where they
// start: a time point in separate registers is served from its year register.
struct RegisterSpan {
    int64_t first = 0;
    int64_t count = 0;
};
RegisterSpan variable_register_span(const TVariabile& v, bool extended_layout);

// Whether the device uses the extended image layout: model 7410 only in its
// device variant 1, the other models always.
bool uses_extended_layout(int profile, int device_variant);

// Lines shown per kind of finding; the rest are counted in one closing line
// "… and N more …" (node and variable -1).
inline constexpr size_t kFindingsShownPerKind = 100;

// Overlapping ranges are reported once per range that starts inside an earlier
// one (against the earlier range reaching furthest), in register order.
std::vector<NetworkFinding> check_network(const Network& network, int profile, int device_variant,
                                          const TextSource& texts);

// Warnings, not faults: for each enabled node, one line naming its enabled
// variables of a quantity with a unit that publish neither a scale register
// nor a float. The gateway publishes the meter's integer for them, and a PLC
// cannot know the meter's decimal exponent.
std::vector<std::string> unscaled_value_warnings(const Network& network);

}  // namespace gatecraft
