// The gateway's register contents: see register_values.h.
#include "live/register_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compiler/compiler_tables.h"
#include "localisation/text_table.h"
#include "parameters/pargen.h"
#include "scan/value_text.h"

namespace gatecraft::live {
namespace {

using compiler::RegisterKind;

// Text entries of the values' statuses.
constexpr int kTextOk = 830;
constexpr int kTextScaleNotPublished = 831;
constexpr int kTextScaleNotRead = 832;
constexpr int kTextNotPresent = 810;
constexpr int kTextTimeout = 833;
constexpr int kTextException = 834;
constexpr int kTextNotConnected = 835;
constexpr int kTextNotAnswering = 811;
constexpr int kTextReplyDoesNotFit = 837;
constexpr int kTextNotRead = 836;

// The unit of a mantissa whose decimal exponent the gateway does not publish.
constexpr const char* kUnscaledSuffix = " \u00D7 10\u207F";  // " × 10ⁿ"


Encoding value_encoding(const compiler::VariableRecord& v) {
    // The checks run in order: split time point first, then the float option, forced 32-bit
    // integer, variable length, then a time point by its register count. A time point of any other
    // size falls through to Integer.
    if (v.split_time_point) return Encoding::TimePointSplit;
    if (v.Options & compiler::kOptConvFloat) return Encoding::Float;
    if (v.Options & compiler::kOptForceInt32) return Encoding::Integer;
    if (v.Dimension == compiler::kDimVariableLength) return Encoding::Bytes;
    if (v.Type_Of_Data == compiler::kTypeTimePoint) {
        if (v.registers == 1) return Encoding::DateTypeG;
        if (v.registers == 2) return Encoding::DateTimeTypeF;
    }
    return Encoding::Integer;
}

Encoding meter_encoding(RegisterKind kind) {
    // This is the default per kind. live_register_map replaces the Value encoding with the
    // variable's own.
    switch (kind) {
        case RegisterKind::Value: return Encoding::Integer;
        case RegisterKind::Scale: return Encoding::Scale;
        case RegisterKind::NodeState: return Encoding::NodeState;
        case RegisterKind::IdentificationNumber: return Encoding::Identification;
        case RegisterKind::ManufacturerData: return Encoding::Bytes;
        case RegisterKind::AccessNumber: return Encoding::Unsigned;
        case RegisterKind::Rssi: return Encoding::SignedWord;
    }
    return Encoding::Integer;
}

const compiler::NodeRecord* node_at(const compiler::CompiledImages& c, int position) {
    // Searches the wired list, then the wireless one, and returns the first node at that position.
    // nullptr leaves the register's defaults untouched.
    for (const auto* list : {&c.wired, &c.wireless}) {
        for (const compiler::NodeRecord& n : *list) {
            if (n.file_position == position) return &n;
        }
    }
    return nullptr;
}

std::string number_text(double v) {
    char buf[40];
    // Up to ten significant digits without trailing zeros: 123.45 gives "123.45", and 1e12 gives
    // "1e+12".
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

int64_t signed_of(const std::vector<uint16_t>& words) {
    uint64_t u = 0;
    // The first word becomes the most significant, so {0x0001, 0x86A0} gives 100000. Beyond four
    // words the high bits shift out.
    for (uint16_t w : words) u = u << 16 | w;
    const unsigned bits = static_cast<unsigned>(16 * words.size());
    // Sign extension from the top bit of the words read: {0xFFFF} gives -1. Four words already
    // fill 64 bits and need none.
    if (bits < 64 && (u >> (bits - 1)) & 1) u |= ~uint64_t{0} << bits;  // sign extension
    return static_cast<int64_t>(u);
}

std::string two_digits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string hex_bytes(const std::vector<uint16_t>& words) {
    std::string s;
    char buf[8];
    for (uint16_t w : words) {
        // Each word is shown as its two bytes, high byte first: 0x4142 gives "41 42".
        std::snprintf(buf, sizeof buf, "%s%02X %02X", s.empty() ? "" : " ", w >> 8, w & 0xFF);
        s += buf;
    }
    return s;
}

}  // namespace

std::vector<LiveRegister> live_register_map(const compiler::CompiledImages& compiled) {
    std::vector<LiveRegister> out;
    // One LiveRegister per range, in build_register_map's order, so the indices line up with
    // read_ranges, reads and values.
    for (compiler::RegisterRange& r : compiler::build_register_map(compiled)) {
        LiveRegister reg;
        reg.encoding = meter_encoding(r.kind);
        const compiler::NodeRecord* node = node_at(compiled, r.node_position);
        if (node && r.kind == RegisterKind::IdentificationNumber) {
            reg.bcd_to_int = node->BCDtoINT_IN != 0;
            reg.swap = node->Swap_IN != 0;
        }
        if (node && (r.kind == RegisterKind::Value || r.kind == RegisterKind::Scale)) {
            for (const compiler::VariableRecord& v : node->Vars) {
                // A Value range matches the variable with the same first register and register
                // count. A Scale range matches the variable whose published scale register is its
                // first. The first match wins.
                const bool same = r.kind == RegisterKind::Value
                                      ? v.first_register() == r.first && v.registers == r.registers
                                      : v.published_scale() == r.first;
                if (!same) continue;
                if (r.kind == RegisterKind::Value) {
                    reg.encoding = value_encoding(v);
                    reg.scale_register = v.published_scale();
                    // A unit is attached only to numeric encodings.
                    if (reg.encoding == Encoding::Integer || reg.encoding == Encoding::Float) {
                        reg.unit = std::string(compiler::variable_unit(v));
                    }
                    // The value counts as exact when the exponent is published in any form.
                    reg.exact = r.exponent != compiler::ExponentPublication::NotPublished;
                }
                break;
            }
        }
        // r is moved in only now because the code above still reads it.
        reg.range = std::move(r);
        out.push_back(std::move(reg));
    }
    return out;
}

LiveValue interpret(const LiveRegister& reg, const std::vector<uint16_t>& words, const LiveSettings& settings,
                    std::optional<int16_t> scale) {
    LiveValue v;
    v.raw = words;
    // interpret is given words that were read, so the value counts as answered.
    v.answered = true;
    v.status = LiveStatus::Ok;
    v.exact = reg.exact;
    auto wrong_size = [&](const char* need) {
        v.status = LiveStatus::WrongSize;
        v.detail = need;
    };
    // Every case below reads words[0], so empty input stops here as WrongSize.
    if (words.empty()) {
        wrong_size("no words");
        return v;
    }
    auto number = [&](double x) {
        v.number = x;
        v.text = number_text(x);
    };
    switch (reg.encoding) {
        case Encoding::Integer: {
            double x = static_cast<double>(signed_of(words));
            // The scale is a decimal exponent: raw 12345 with scale -2 gives 123.45.
            if (scale) x *= std::pow(10.0, *scale);
            number(x);
            if (!reg.exact) v.status = LiveStatus::ScaleNotPublished;
            break;
        }
        case Encoding::Float: {
            if (words.size() != 2) {
                wrong_size("a float needs 2 registers");
                break;
            }
            const bool low_first = settings.float_word_order == 0;
            // With word order 0 the first word is the low half: {0x0000, 0x3F80} gives bits
            // 0x3F800000, which is 1.0.
            const uint32_t bits = low_first ? (uint32_t{words[1]} << 16 | words[0]) : (uint32_t{words[0]} << 16 | words[1]);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            number(f);
            break;
        }
        case Encoding::TimePointSplit: {
            if (words.size() < 5) {
                wrong_size("a time point needs 5 registers");
                break;
            }
            // Words are year, month, day, hour and minute, with an optional sixth for seconds.
            // Each part after the year is padded to two digits.
            v.text = std::to_string(words[0]) + "-" + two_digits(words[1]) + "-" + two_digits(words[2]) + " " +
                     two_digits(words[3]) + ":" + two_digits(words[4]);
            if (words.size() >= 6) v.text += ":" + two_digits(words[5]);
            break;
        }
        case Encoding::DateTypeG: {
            // The word's low byte goes first to date_type_g.
            const uint8_t b[2] = {static_cast<uint8_t>(words[0]), static_cast<uint8_t>(words[0] >> 8)};
            v.text = scan::date_type_g(b);
            break;
        }
        case Encoding::DateTimeTypeF: {
            if (words.size() != 2) {
                wrong_size("a date and time needs 2 registers");
                break;
            }
            // The first word is the high half, and the bytes go to date_type_f low byte first.
            const uint32_t u = uint32_t{words[0]} << 16 | words[1];
            const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                                  static_cast<uint8_t>(u >> 24)};
            v.text = scan::date_type_f(b);
            break;
        }
        case Encoding::Bytes: v.text = hex_bytes(words); break;
        // The scale word is read as signed 16-bit, so 0xFFFE gives -2.
        case Encoding::Scale: number(static_cast<int16_t>(words[0])); break;
        case Encoding::NodeState:
            number(words[0]);
            // A node state equal to the configured not-present value marks the value NotPresent.
            if (words[0] == settings.not_present_state) v.status = LiveStatus::NotPresent;
            break;
        case Encoding::Identification: {
            if (words.size() != 2) {
                wrong_size("an identification number needs 2 registers");
                break;
            }
            // swap makes the second word the high half. For example, u = 0x12345678 prints
            // "12345678" in hex, or "305419896" when bcd_to_int is set.
            const uint32_t u = reg.swap ? (uint32_t{words[1]} << 16 | words[0]) : (uint32_t{words[0]} << 16 | words[1]);
            char buf[16];
            std::snprintf(buf, sizeof buf, reg.bcd_to_int ? "%08u" : "%08X", u);
            v.text = buf;
            break;
        }
        case Encoding::Unsigned: number(words[0]); break;
        case Encoding::SignedWord: number(static_cast<int16_t>(words[0])); break;
    }
    return v;
}

// The code of a Modbus exception with its name ("2 (illegal data address)").
static std::string exception_detail(int code) {
    const std::string number = std::to_string(code);
    switch (code) {
        case 1: return number + " (illegal function)";
        case 2: return number + " (illegal data address)";
        case 3: return number + " (illegal data value)";
        case 4: return number + " (server device failure)";
        case 6: return number + " (server device busy)";
        case 10: return number + " (gateway path unavailable)";
        case 11: return number + " (gateway target failed to respond)";
        default: return number;
    }
}

// This uses the built-in default text, not a TextSource.
std::string exception_text(int code) { return std::string(default_text(kTextException)) + " " + exception_detail(code); }

std::string status_text(const LiveValue& value, const TextSource& texts) {
    switch (value.status) {
        case LiveStatus::Ok: return texts.text(kTextOk);
        case LiveStatus::ScaleNotPublished: return texts.text(kTextScaleNotPublished);
        case LiveStatus::ScaleNotRead: return texts.text(kTextScaleNotRead);
        case LiveStatus::NotPresent: return texts.text(kTextNotPresent);
        case LiveStatus::Timeout: return texts.text(kTextTimeout);
        // value.detail comes from exception_detail in interpret_all.
        case LiveStatus::Exception: return texts.text(kTextException) + " " + value.detail;
        case LiveStatus::NotConnected: return texts.text(kTextNotConnected);
        case LiveStatus::NotAnswering: return texts.text(kTextNotAnswering);
        case LiveStatus::BadReply: return texts.text(kTextReplyDoesNotFit) + ": " + value.detail;
        // What an encoding needs is said in the words of the register layout.
        case LiveStatus::WrongSize: return value.detail;
        case LiveStatus::NotRead: return texts.text(kTextNotRead);
    }
    return {};
}

// The command line speaks the built-in English.
std::string status_text(const LiveValue& value) {
    // The English table is built once, on the first call.
    static const TextTable english;
    return status_text(value, english);
}

std::string shown_unit(const LiveRegister& reg) {
    // The unscaled suffix is added only to a non-empty unit of an inexact value.
    if (reg.exact || reg.unit.empty()) return reg.unit;
    return reg.unit + kUnscaledSuffix;
}

std::vector<LiveValue> interpret_all(const std::vector<LiveRegister>& map, const std::vector<RegisterRead>& reads,
                                     const LiveSettings& settings) {
    std::vector<LiveValue> out(map.size());
    // Nodes the gateway reports as not present: their values are stale.
    std::vector<int> absent;
    // The first pass collects the absent nodes, so the second pass can mark a node's rows whether
    // they come before or after its state row.
    for (size_t i = 0; i < map.size() && i < reads.size(); ++i) {
        if (map[i].encoding == Encoding::NodeState && reads[i].status == ReadStatus::Ok && !reads[i].words.empty() &&
            reads[i].words[0] == settings.not_present_state) {
            absent.push_back(map[i].range.node_position);
        }
    }
    for (size_t i = 0; i < map.size(); ++i) {
        // A map row without a read gets a default-constructed RegisterRead.
        const RegisterRead& r = i < reads.size() ? reads[i] : RegisterRead{};
        LiveValue& v = out[i];
        switch (r.status) {
            case ReadStatus::Ok: {
                std::optional<int16_t> scale;
                if (map[i].scale_register) {
                    // Every row is scanned, so if several scale rows match, the last one read Ok
                    // wins.
                    for (size_t k = 0; k < map.size() && k < reads.size(); ++k) {
                        if (map[k].range.kind == RegisterKind::Scale && map[k].range.first == map[i].scale_register &&
                            reads[k].status == ReadStatus::Ok && !reads[k].words.empty()) {
                            scale = static_cast<int16_t>(reads[k].words[0]);
                        }
                    }
                }
                v = interpret(map[i], r.words, settings, scale);
                // Without its exponent the value is the meter's mantissa, not a value in its unit.
                if (map[i].scale_register && !scale && v.status == LiveStatus::Ok) {
                    v.status = LiveStatus::ScaleNotRead;
                    v.exact = false;
                }
                const bool node_absent =
                    std::find(absent.begin(), absent.end(), map[i].range.node_position) != absent.end();
                const bool read_well = v.status == LiveStatus::Ok || v.status == LiveStatus::ScaleNotPublished ||
                                       v.status == LiveStatus::ScaleNotRead;
                // Rows of an absent node that read well become NotPresent; rows with errors keep
                // their error status.
                if (node_absent && read_well) v.status = LiveStatus::NotPresent;
                break;
            }
            case ReadStatus::Timeout: v.status = LiveStatus::Timeout; break;
            case ReadStatus::Exception:
                v.status = LiveStatus::Exception;
                v.detail = exception_detail(r.exception_code);
                break;
            case ReadStatus::NotConnected: v.status = LiveStatus::NotConnected; break;
            case ReadStatus::NotAnswering: v.status = LiveStatus::NotAnswering; break;
            case ReadStatus::BadReply:
                v.status = LiveStatus::BadReply;
                v.detail = r.error;
                break;
            case ReadStatus::NotRead: v.status = LiveStatus::NotRead; break;
        }
        // Failed reads still show any words they hold.
        if (r.status != ReadStatus::Ok) v.raw = r.words;
    }
    return out;
}

PollOutcome poll_outcome(const std::vector<RegisterRead>& reads) {
    // Empty reads give AllAnswered. Unreachable needs every read to be NotConnected.
    bool all = true, reached = reads.empty();
    for (const RegisterRead& r : reads) {
        all = all && r.status == ReadStatus::Ok;
        reached = reached || r.status != ReadStatus::NotConnected;
    }
    return all ? PollOutcome::AllAnswered : reached ? PollOutcome::SomeDidNot : PollOutcome::Unreachable;
}

LiveSettings live_settings(const std::filesystem::path& project_folder, int profile) {
    const GeneralParameters p = load_general_parameters(project_folder / "ParGen.xml", profile);
    LiveSettings s;
    s.float_word_order = p.list_index("MBus_Convert_Float_Option_Words_Order");
    // Defaults to 255, and only the low byte is kept.
    s.not_present_state = p.number("Node_State").value_or(255) & 0xFF;
    return s;
}

NodePresence node_presence(const std::vector<LiveRegister>& map, const std::vector<LiveValue>& values,
                           int node_position) {
    bool answered = false;
    for (size_t i = 0; i < map.size() && i < values.size(); ++i) {
        // Rows of other nodes, and rows left unanswered, are skipped.
        if (map[i].range.node_position != node_position || !values[i].answered) continue;
        answered = true;
        if (map[i].encoding == Encoding::NodeState && values[i].status == LiveStatus::NotPresent) {
            return NodePresence::NotPresent;
        }
    }
    // Present when any row of the node answered and none reported not present; NotAnswering when
    // no row answered.
    return answered ? NodePresence::Present : NodePresence::NotAnswering;
}

LiveProject load_live_project(const std::filesystem::path& folder, int profile) {
    LiveProject p;
    const int variant = compiler::project_device_variant(folder, profile);
    p.map = live_register_map(compiler::Compile_Bin(folder, profile, variant));
    p.settings = live_settings(folder, profile);
    const GeneralParameters g = load_general_parameters(folder / "ParGen.xml", profile);
    // The address joins the four IP parts and the TCP port, which defaults to 502.
    p.address = g.value("IP_1") + "." + g.value("IP_2") + "." + g.value("IP_3") + "." + g.value("IP_4") + ":" +
                std::to_string(g.number("TCP_Port").value_or(502));
    return p;
}

std::optional<HostPort> parse_host_port(std::string_view text, int default_port) {
    HostPort hp;
    hp.port = default_port;
    // The text splits at the last colon: "host:502" gives "host" and 502. With no colon the whole
    // text is the host and the default port is kept.
    const size_t colon = text.rfind(':');
    hp.host = std::string(text.substr(0, colon));
    if (hp.host.empty() || hp.host.find_first_of(" \t") != std::string::npos) return std::nullopt;
    if (colon == std::string_view::npos) return hp;
    const std::string_view digits = text.substr(colon + 1);
    // At most five digits, so the digit loop cannot overflow int before the range check.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    hp.port = port;
    return hp;
}

std::vector<uint16_t> encode_integer(int64_t value, int registers) {
    std::vector<uint16_t> words(static_cast<size_t>(registers));
    // The least significant word goes last: 100000 in 2 registers gives {0x0001, 0x86A0}. Negative
    // values come out as two's complement, and bits beyond registers × 16 are dropped.
    auto u = static_cast<uint64_t>(value);
    for (int i = registers - 1; i >= 0; --i) {
        words[static_cast<size_t>(i)] = static_cast<uint16_t>(u);
        u >>= 16;
    }
    return words;
}

std::vector<uint16_t> encode_float(float value, int word_order) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto high = static_cast<uint16_t>(bits >> 16), low = static_cast<uint16_t>(bits);
    // This mirrors interpret's float word order: 0 puts the low half first.
    return word_order == 0 ? std::vector<uint16_t>{low, high} : std::vector<uint16_t>{high, low};
}

std::vector<uint16_t> encode_bytes(const std::vector<uint8_t>& bytes, int registers) {
    std::vector<uint16_t> words(static_cast<size_t>(registers), 0);
    for (size_t i = 0; i < bytes.size() && i / 2 < words.size(); ++i) {
        // Even-index bytes fill the high byte: {0x41, 0x42, 0x43} gives {0x4142, 0x4300}. Bytes
        // past the registers are ignored.
        words[i / 2] |= static_cast<uint16_t>(i % 2 == 0 ? bytes[i] << 8 : bytes[i]);
    }
    return words;
}

std::vector<uint16_t> encode_identification(uint32_t bcd, bool to_int, bool swap) {
    uint32_t v = bcd;
    if (to_int) {
        v = 0;
        // Each nibble is taken as one decimal digit, mod 10: 0x00012345 gives 12345, which
        // interpret prints with bcd_to_int as "00012345".
        for (int digit = 7; digit >= 0; --digit) v = v * 10 + ((bcd >> (4 * digit)) & 0xF) % 10;
    }
    const auto high = static_cast<uint16_t>(v >> 16), low = static_cast<uint16_t>(v);
    // swap puts the low word first, matching the swap in interpret.
    return swap ? std::vector<uint16_t>{low, high} : std::vector<uint16_t>{high, low};
}

}  // namespace gatecraft::live
