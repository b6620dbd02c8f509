// The general parameters file ParGen.xml and the settings window's rules:
// see pargen.h. The element tables are in pargen_tables.cpp.
#include "parameters/pargen.h"

#include <algorithm>
#include <unordered_map>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/gateway_interface.h"
#include "common/int_text.h"
#include "common/profile.h"
#include "common/xml_util.h"

namespace gatecraft {

namespace {

// Name of the root element that general_parameters_xml creates. The readers take whatever node
// first_node returns and never compare its name with this one.
constexpr std::string_view kRoot = "GeneralParameter";

// Returns nullopt for a profile with no capabilities entry. Comparing that nullopt with a Polling
// value is false, so such a profile neither forces cyclic polling nor reads the passive code.
std::optional<Polling> polling_of(int profile) {
    const ModelCapabilities* caps = find_capabilities(profile);
    return caps ? std::optional(caps->polling) : std::nullopt;
}

bool polls_forced_cyclic(int profile) { return polling_of(profile) == Polling::AlwaysCyclic; }

bool reads_passive_code(int profile) {
    const auto polling = polling_of(profile);
    return polling == Polling::PassiveCode || polling == Polling::WithPassive;
}

// The text of an element when the profile forces it, whatever the window held.
std::optional<std::string_view> forced_text(std::string_view element, int profile) {
    // An unknown profile forces nothing, so encoded falls through to the stored text.
    const ModelCapabilities* caps = find_capabilities(profile);
    if (!caps) return std::nullopt;
    // A gateway whose wired M-Bus is always there says so.
    if (element == "Sel_Dev_MBus_Present" && !caps->wired_meters_optional) return "1";
    // "1" is the RS-232 index, the same value apply_serial_exclusion calls kRs232.
    if (element == "Mod_Ser" && caps->slave_serial == SlaveSerialLine::Rs232Only) return "1";
    // "0" is the cyclic request code, the same one set_meter_request writes for
    // MeterRequest::Cyclic.
    if (element == "Meter_Req_Type" && caps->polling == Polling::AlwaysCyclic) return "0";
    return std::nullopt;
}

}  // namespace

// ---- GeneralParameters ----------------------------------------------------------

GeneralParameters::GeneralParameters(int profile) : profile_(profile) {
    // texts_ and present_ run parallel to general_parameter_defs(), and slot() indexes both. Every
    // element starts at its default text and counts as not read from a file.
    const auto& defs = general_parameter_defs();
    texts_.reserve(defs.size());
    for (const ParamDef& d : defs) texts_.emplace_back(d.default_text);
    present_.assign(defs.size(), false);
}

size_t GeneralParameters::slot(std::string_view element) const {
    // Every value read goes through here (the compiler reads dozens per image):
    // one hashed probe instead of a walk through the table.
    static const std::unordered_map<std::string_view, size_t> index = [] {
        // Built on the first call only, with thread-safe static initialisation. emplace keeps the
        // first index if two defs share an element name.
        std::unordered_map<std::string_view, size_t> m;
        const auto& defs = general_parameter_defs();
        for (size_t i = 0; i < defs.size(); ++i) m.emplace(defs[i].element, i);
        return m;
    }();
    if (auto it = index.find(element); it != index.end()) return it->second;
    // A misspelt or unknown element throws from every accessor and setter rather than reading as a
    // default.
    throw Error("Unknown general parameter \"" + std::string(element) + "\"");
}

// Returns the stored text as is. Profile forcing and normalisation happen only in encoded().
std::string GeneralParameters::value(std::string_view element) const {
    return texts_[slot(element)];
}

// The text is not range-checked against the list. Stored "7" returns 7 even for a three-entry
// list, and entry_text is what rejects it.
int GeneralParameters::list_index(std::string_view element) const {
    const size_t i = slot(element);
    if (auto n = parse_int(texts_[i])) return *n;
    // A non-integer stored text such as "abc" reads as the default text's number.
    return *parse_int(general_parameter_defs()[i].default_text);
}

// Only the exact text "1" is true; "01", " 1" and "true" all read as false.
bool GeneralParameters::flag(std::string_view element) const { return texts_[slot(element)] == "1"; }

std::optional<int32_t> GeneralParameters::number(std::string_view element) const {
    return parse_int(texts_[slot(element)]);
}

// True only for elements found by load_general_parameters or parse_general_parameters. The set_*
// methods never change it.
bool GeneralParameters::has(std::string_view element) const { return present_[slot(element)]; }

void GeneralParameters::set_value(std::string_view element, std::string text) {
    texts_[slot(element)] = std::move(text);
}

void GeneralParameters::set_list_index(std::string_view element, int index) {
    texts_[slot(element)] = std::to_string(index);
}

void GeneralParameters::set_flag(std::string_view element, bool set) {
    texts_[slot(element)] = set ? "1" : "0";
}

// Worked cases: code "1" gives OnRequest on any profile that is not forced cyclic. Code "2", or
// any text other than "0" such as "x", gives Passive on a passive-code profile and Cyclic
// elsewhere. A forced-cyclic profile returns Cyclic whatever is stored.
MeterRequest GeneralParameters::meter_request() const {
    if (polls_forced_cyclic(profile_)) return MeterRequest::Cyclic;
    const std::string& code = texts_[slot("Meter_Req_Type")];
    if (code == "1") return MeterRequest::OnRequest;
    if (reads_passive_code(profile_) && code != "0") return MeterRequest::Passive;
    return MeterRequest::Cyclic;
}

// Writes the file's codes (1, 0, 2), not list positions. apply_setting and entry_text instead use
// the enum's integer value as a list position.
void GeneralParameters::set_meter_request(MeterRequest request) {
    std::string code;
    switch (request) {
        case MeterRequest::OnRequest:
            code = "1";
            break;
        case MeterRequest::Cyclic:
            code = "0";
            break;
        case MeterRequest::Passive:
            code = "2";
            break;
    }
    texts_[slot("Meter_Req_Type")] = std::move(code);
}

// A profile without a device choice reports variant 0 whatever Sel_Dev holds.
int GeneralParameters::device_variant() const {
    return has_device_variant(profile_) ? list_index("Sel_Dev") : 0;
}

// Reads the whole file just to take the variant, so it has the same missing-file default as
// load_general_parameters.
int load_device_variant(const std::filesystem::path& file, int profile) {
    return load_general_parameters(file, profile).device_variant();
}

// Reads the stored index, not the forced "1". Callers such as show_sections pair it with
// !wired_meters_optional to cover gateways whose wired M-Bus is always present.
bool GeneralParameters::wired_mbus_present() const { return list_index("Sel_Dev_MBus_Present") == 1; }

// Order matters: a forced text wins first, then each kind is normalised. Any non-"1" flag becomes
// "0", an unparsable list index becomes its default, number text stays verbatim, and the request
// code is rebuilt through meter_request.
std::string GeneralParameters::encoded(std::string_view element) const {
    if (auto forced = forced_text(element, profile_)) return std::string(*forced);
    const ParamDef& def = general_parameter_defs()[slot(element)];
    switch (def.kind) {
        case ParamKind::Flag:
            return flag(element) ? "1" : "0";
        case ParamKind::ListIndex:
            return std::to_string(list_index(element));
        case ParamKind::NumberText:
            return value(element);
        case ParamKind::RequestCode:
            switch (meter_request()) {
                case MeterRequest::OnRequest:
                    return "1";
                case MeterRequest::Cyclic:
                    return "0";
                case MeterRequest::Passive:
                    return "2";
            }
    }
    return value(element);
}

// ---- File -----------------------------------------------------------------------

GeneralParameters default_general_parameters(int profile) { return GeneralParameters(profile); }

// A missing file, or an error while checking for it, returns the defaults with every present_ flag
// false.
GeneralParameters load_general_parameters(const std::filesystem::path& file, int profile) {
    GeneralParameters params(profile);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return params;

    const pugi::xml_document doc = load_xml(file);
    const pugi::xml_node root = first_node(doc);
    // A document with no root also yields the defaults.
    if (!root) return params;
    // The stored text is kept as found; list indexes and flags are interpreted
    // by the accessors, so a missing element simply keeps its default text.
    for (std::string_view element : profile_elements(profile)) {
        // child() finds the first element of that name. Elements outside the profile's list are
        // ignored even if the file holds them.
        const pugi::xml_node node = root.child(std::string(element).c_str());
        if (node) {
            params.set_value(element, node.text().get());
            params.present_[params.slot(element)] = true;
        }
    }
    return params;
}

// Produces the same model as load_general_parameters, but from text already in memory.
GeneralParameters parse_general_parameters(std::string_view xml, const std::filesystem::path& file,
                                           int profile) {
    GeneralParameters params(profile);
    const pugi::xml_document doc = parse_xml(xml, file);
    const pugi::xml_node root = first_node(doc);
    if (!root) return params;
    // One walk over the root's elements; the first element of each name counts,
    // as a search by name finds it.
    const std::vector<std::string_view> elements = profile_elements(profile);
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        // Comments and other non-element nodes are skipped.
        if (node.type() != pugi::node_element) continue;
        const std::string_view name = node.name();
        if (std::find(elements.begin(), elements.end(), name) == elements.end()) continue;
        const size_t i = params.slot(name);
        // A repeated element is skipped, so the first occurrence wins, matching root.child() in
        // the file reader.
        if (params.present_[i]) continue;
        params.texts_[i] = node.text().get();
        params.present_[i] = true;
    }
    return params;
}

std::string general_parameters_xml(const GeneralParameters& params, int profile) {
    // The model may have been filled under another profile; encode under the one written.
    GeneralParameters as_written(profile);
    // Copies every defined element's raw text, including ones the target profile does not write.
    // present_ is not copied because encoding never reads it.
    for (const ParamDef& d : general_parameter_defs()) as_written.set_value(d.element, params.value(d.element));

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(std::string(kRoot).c_str());
    append_version_comment(doc, profile_info(profile).software_version);
    // Only the written profile's elements are emitted, in profile_elements order, each passed
    // through encoded().
    for (std::string_view element : profile_elements(profile)) {
        append_text_element(root, element, as_written.encoded(element));
    }
    return xml_to_string(doc);
}

void save_general_parameters(const GeneralParameters& params, const std::filesystem::path& file,
                             int profile) {
    // The whole text is built before the write is called, so a throw while encoding leaves the
    // file untouched.
    write_file_atomically(file, general_parameters_xml(params, profile));
}

// ---- The settings window's rules ------------------------------------------------

namespace {

// The sections and rows a model shows for the chosen device variant.
void show_sections(ParGenView& v, const ModelCapabilities& c, const GeneralParameters& params) {
    const DeviceVariant variant = device_variant_of(params.device_variant());
    const bool newer = newer_generation(c, variant);
    v.select_device = c.device_variants;
    // The connection section needs both the capability and the Ethernet variant.
    v.ethernet_connection = c.ethernet_connection && variant == DeviceVariant::Ethernet;
    v.address_section = newer;
    v.reset_24h = c.images != ImageFamily::SerialBank;
    switch (c.modbus) {
        case ModbusSide::Tcp:
            v.port = true;
            // Shown only for the Ethernet variant, the same condition under which
            // check_tcp_gateway tests kConnectionTimeout.
            v.connection_timeout = variant == DeviceVariant::Ethernet;
            break;
        case ModbusSide::Serial:
            v.modbus_slave = true;
            // Hidden on RS-232-only gateways, where forced_text writes Mod_Ser as "1" anyway.
            v.modbus_slave_serial = c.slave_serial != SlaveSerialLine::Rs232Only;
            v.modbus_slave_protocol = c.slave_protocol_choice;
            // Serial gateways with an Ethernet port caption the address section
            // " Ethernet " (the wireless one from its own block of texts).
            if (c.images != ImageFamily::SerialBank) v.address_caption = c.wireless_meters ? 273 : 354;
            break;
    }
    v.wire_present = c.wired_meters_optional;
    v.wmbus = c.wireless_meters;
    v.mbus = true;
    // The line settings and the polls list appear when wired M-Bus cannot be absent, or when the
    // user marked it present.
    v.mbus_line = v.mbus_polls = !c.wired_meters_optional || params.wired_mbus_present();
    // On forced-cyclic models the polls list stays visible but disabled. Its written value is
    // forced to "0" in any case.
    v.mbus_polls_enabled = c.polling != Polling::AlwaysCyclic;
    // The M-Bus serial choice exists only where that line is shared with the Modbus slave, which
    // apply_serial_exclusion relies on.
    v.mbus_serial = c.slave_serial == SlaveSerialLine::SharedWithMBus;
    v.node_state = v.float_order = v.ext_timeout = newer;
    v.fix_c_field = c.fixed_c_field && newer;
    v.exception_until_first_read = c.images == ImageFamily::Model7410;
}

}  // namespace

// For an unknown profile show_sections is skipped, and only the two enable flags below are
// computed.
ParGenView pargen_view(const GeneralParameters& params, int profile) {
    ParGenView v;
    if (const ModelCapabilities* caps = find_capabilities(profile)) show_sections(v, *caps, params);
    // The address edits are disabled only when the connection section is shown and DHCP is ticked.
    // A ticked DHCP flag on a variant without that section leaves them editable.
    v.address_edits_enabled = !(v.ethernet_connection && params.flag("Eth_Conn_DHCP_Cable"));
    // The "exception until first read" box is usable only under cyclic polling.
    v.exception_until_first_read_enabled = params.meter_request() == MeterRequest::Cyclic;
    return v;
}

namespace {

// Both bounds are inclusive.
struct Range {
    int32_t lo;
    int32_t hi;
};

// What the checks accept, named once (the error texts quote the same bounds).
constexpr Range kOctet{0, 255};
constexpr Range kTcpPort{1, 65535};            // and not the analyser's port
constexpr Range kConnectionTimeout{2, 1440};   // minutes
constexpr Range kDelayLong{0, 864000};         // seconds between cyclic polls
constexpr Range kDelayShort{0, 65535};         // where the gateway keeps it in 16 bits
constexpr Range kNodeState{0, 255};
constexpr Range kExtensionTimeout{0, 5000};    // milliseconds
constexpr Range kModbusId{1, 247};

bool in_range(const std::string& text, Range r) {
    // Text that does not parse becomes -1, and every range here starts at 0 or above. So an empty
    // or non-numeric field, for example "", fails any check.
    const int32_t n = int_or(text, -1);
    return n >= r.lo && n <= r.hi;
}

// The twelve address octets, IP then subnet then (only when in use) gateway;
// `first_text` is the message of IP_1, the others follow in order.
std::optional<int> check_address(const GeneralParameters& p, int first_text) {
    static constexpr std::string_view kOctets[] = {"IP_1", "IP_2", "IP_3", "IP_4", "SM_1", "SM_2",
                                                   "SM_3", "SM_4", "GA_1", "GA_2", "GA_3", "GA_4"};
    // Gateway octets are checked only when Gat_Enable is set. Example: with first_text 110, a bad
    // SM_2 (the sixth octet) returns 110 + 5 = 115.
    const int count = p.flag("Gat_Enable") ? 12 : 8;
    for (int i = 0; i < count; ++i) {
        if (!in_range(p.value(kOctets[i]), kOctet)) return first_text + i;
    }
    return std::nullopt;
}

bool port_ok(const std::string& text) {
    // The analyser's own port is refused even though it lies inside 1..65535.
    return in_range(text, kTcpPort) && int_or(text, -1) != gateway::kAnalyzerPort;
}

bool stop_bits_ok(const GeneralParameters& p) {
    // Refuses stop-bit index 1 combined with any parity index other than 0.
    return !(p.list_index("Mod_StopBit") == 1 && p.list_index("Mod_Par") != 0);
}

// Modbus TCP gateways: 7410 and the wireless 7470.
std::optional<int> check_tcp_gateway(const GeneralParameters& p, const ModelCapabilities& c) {
    // The checks run in display order, and the first failure's text index is returned.
    if (auto t = check_address(p, 110)) return t;
    if (!port_ok(p.value("TCP_Port"))) return 122;
    if (device_variant_of(p.device_variant()) == DeviceVariant::Ethernet &&
        !in_range(p.value("TCP_Conn_TimeOut"), kConnectionTimeout)) {
        return 123;
    }
    // When wired M-Bus is always present the long delay range applies. When it is optional, the
    // 16-bit range applies only if it is marked present, and the delay is unchecked otherwise.
    // Example: 100000 passes on the first kind and fails on a present optional line.
    if (!c.wired_meters_optional) {
        if (!in_range(p.value("Meter_Req_Delay"), kDelayLong)) return 124;
    } else if (p.wired_mbus_present() && !in_range(p.value("Meter_Req_Delay"), kDelayShort)) {
        return 124;
    }
    if (!in_range(p.value("Node_State"), kNodeState)) return 125;
    if (!in_range(p.value("Meter_Extention_TimeOut"), kExtensionTimeout)) return 394;
    return std::nullopt;
}

// Wired serial gateways; those of the Ethernet variant check their address too.
std::optional<int> check_serial_gateway(const GeneralParameters& p, const ParGenView& view) {
    // The delay is held to 0..65535 here whether or not wired M-Bus is optional.
    if (!in_range(p.value("Meter_Req_Delay"), kDelayShort)) return 124;
    if (!stop_bits_ok(p)) return 351;
    if (!in_range(p.value("Meter_Req_Delay"), kDelayLong)) return 124;
    // The extension timeout and the address are checked only where the window shows them, which is
    // taken from pargen_view.
    if (view.ext_timeout && !in_range(p.value("Meter_Extention_TimeOut"), kExtensionTimeout)) return 394;
    if (view.address_section) {
        if (auto t = check_address(p, 355)) return t;
    }
    return std::nullopt;
}

// The wireless gateway with a Modbus serial slave (7460).
std::optional<int> check_wireless_serial_gateway(const GeneralParameters& p) {
    // The slave's Modbus ID must be 1..247 and is checked first, so its message wins over the
    // others.
    if (!in_range(p.value("Mod_Id"), kModbusId)) return 285;
    if (!stop_bits_ok(p)) return 351;
    if (p.wired_mbus_present() && !in_range(p.value("Meter_Req_Delay"), kDelayShort)) return 124;
    if (!in_range(p.value("Node_State"), kNodeState)) return 125;
    if (!in_range(p.value("Meter_Extention_TimeOut"), kExtensionTimeout)) return 394;
    // The address is checked last and unconditionally, with messages starting at text 286.
    if (auto t = check_address(p, 286)) return t;
    return std::nullopt;
}

}  // namespace

// Returns the text index of the first failing check, or nullopt when everything passes or the
// profile is unknown.
std::optional<int> Controllo_Dati(const GeneralParameters& p, int profile) {
    const ModelCapabilities* caps = find_capabilities(profile);
    if (!caps) return std::nullopt;
    switch (caps->modbus) {
        case ModbusSide::Tcp: return check_tcp_gateway(p, *caps);
        case ModbusSide::Serial:
            // Only the wired serial check consults the view; the other two test fixed element
            // sets.
            return caps->wireless_meters ? check_wireless_serial_gateway(p)
                                         : check_serial_gateway(p, pargen_view(p, profile));
    }
    return std::nullopt;
}

void apply_setting(GeneralParameters& params, std::string_view element, std::string_view value,
                   int profile) {
    const auto elements = profile_elements(profile);
    const ParamDef* def = find_param_def(element);
    // Both an undefined element and one the profile does not write are rejected with an Error.
    if (!def || std::find(elements.begin(), elements.end(), element) == elements.end()) {
        throw Error("\"" + std::string(element) + "\" is not a general parameter of profile " +
                    std::to_string(profile));
    }
    // refuse throws, so nothing after a refusal runs and params keeps its earlier value.
    auto refuse = [&](std::string_view why) {
        throw Error("\"" + std::string(element) + "=" + std::string(value) + "\": " + std::string(why));
    };
    switch (def->kind) {
        case ParamKind::Flag:
            if (value != "0" && value != "1") refuse("a flag takes 0 or 1");
            params.set_flag(element, value == "1");
            return;
        case ParamKind::NumberText:
            // Number text is stored unchecked; Controllo_Dati is where the ranges are enforced.
            params.set_value(element, std::string(value));
            return;
        case ParamKind::ListIndex:
        case ParamKind::RequestCode: {
            const auto entries = list_entries(element, profile);
            std::optional<int> index;
            for (size_t i = 0; i < entries.size(); ++i) {
                // The loop does not stop at a match, so if two entries share a text the last one
                // wins. A text match takes precedence over reading the value as a code or a
                // position.
                if (entries[i].text == value) index = static_cast<int>(i);
            }
            if (!index && def->kind == ParamKind::RequestCode) {
                // The polling takes the codes the file holds, not list positions.
                if (value == "1") index = static_cast<int>(MeterRequest::OnRequest);
                if (value == "0") index = static_cast<int>(MeterRequest::Cyclic);
                // The passive code "2" is accepted only when the list has a third entry.
                if (value == "2" && entries.size() > 2) index = static_cast<int>(MeterRequest::Passive);
            } else if (!index) {
                const auto n = parse_int(value);
                // A list value can also be its zero-based position. For example, "1" selects the
                // second entry when no entry's text is "1" and the list has at least two entries.
                if (n && *n >= 0 && *n < static_cast<int>(entries.size())) index = *n;
            }
            if (!index) refuse("not an entry of the list");
            if (def->kind == ParamKind::RequestCode) {
                // The list position is used as the MeterRequest value, the same correspondence
                // entry_text uses in reverse.
                const auto request = static_cast<MeterRequest>(*index);
                if (polls_forced_cyclic(profile) && request != MeterRequest::Cyclic) {
                    refuse("this model always polls cyclically");
                }
                params.set_meter_request(request);
            } else {
                params.set_list_index(element, *index);
                // Setting one serial line can reset the other, so callers should re-read both.
                apply_serial_exclusion(params, element, profile);
            }
            return;
        }
    }
}

// Gives nullopt for an unknown element, an element with no list, a flag or number kind (index
// stays -1), or an index outside the list.
std::optional<std::string> entry_text(const GeneralParameters& params, std::string_view element,
                                      int profile) {
    const ParamDef* def = find_param_def(element);
    if (!def) return std::nullopt;
    const auto entries = list_entries(element, profile);
    if (entries.empty()) return std::nullopt;
    int index = -1;
    if (def->kind == ParamKind::RequestCode) {
        index = static_cast<int>(params.meter_request());
    } else if (def->kind == ParamKind::ListIndex) {
        // Forced values (Sel_Dev_MBus_Present on 2 and 3, Mod_Ser on 5) show as written.
        index = parse_int(params.encoded(element)).value_or(-1);
    }
    if (index < 0 || index >= static_cast<int>(entries.size())) return std::nullopt;
    return std::string(entries[static_cast<size_t>(index)].text);
}

// Only on gateways whose Modbus slave shares its serial line with M-Bus. Choosing RS-232 for one
// moves the other to RS-485; for example, MBUS_Ser set to 1 makes Mod_Ser 0. Choosing RS-485
// leaves the other alone.
void apply_serial_exclusion(GeneralParameters& params, std::string_view changed, int profile) {
    const ModelCapabilities* caps = find_capabilities(profile);
    if (!caps || caps->slave_serial != SlaveSerialLine::SharedWithMBus) return;
    constexpr int kRs485 = 0;
    constexpr int kRs232 = 1;
    // This is evaluated for any list element that apply_setting passes in. Names other than the
    // two serial ones simply match neither branch below.
    if (params.list_index(changed) != kRs232) return;
    if (changed == "MBUS_Ser") params.set_list_index("Mod_Ser", kRs485);
    if (changed == "Mod_Ser") params.set_list_index("MBUS_Ser", kRs485);
}

}  // namespace gatecraft
