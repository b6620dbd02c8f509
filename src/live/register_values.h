// What the gateway's Modbus registers mean: the register map of a compiled
// configuration with, for every range, how its words encode the value; the
// interpreter that turns words read from a gateway into values, and the
// encoder the simulated gateway publishes with. Both sides use one table, so
// what the simulator writes is what the monitor reads.
//
// Register contents, as the gateway publishes them:
//   value, integer     signed, size of the configured dimension, most
//                      significant register first (24 bits in 2 registers,
//                      48 in 3, 64 in 4)
//   value, float       IEEE 754 single in 2 registers, the value with its
//                      decimal exponent applied; register order by
//                      MBus_Convert_Float_Option_Words_Order (0: least
//                      significant register first, 1: most significant first)
//   value, Int32       forced to a signed 32-bit integer, 2 registers
//   scale              the value's decimal exponent, signed 16 bits
//   time point         split: year, month, day, hour, minute (, second), one
//                      register each; otherwise the record's date/time bytes
//                      (type G in 1 register, type F in 2)
//   variable length    the bytes, two per register, first byte high
//   node state         0 while the meter answers, the general Node_State
//                      value ("not present") when it does not
//   identification     8 BCD digits in 2 registers, most significant first;
//                      as an integer when BCDtoINT_IN is set; registers
//                      swapped when Swap_IN is set
//   access number      the meter's access number, 0 to 255
//   RSSI               signed dBm
//   manufacturer data  MSD_Length bytes, two per register, first byte high
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/text_source.h"
#include "compiler/compile_bin.h"
#include "compiler/register_map.h"

namespace gatecraft::live {

enum class Encoding {
    Integer,        // signed, `registers` registers, most significant first
    Float,          // IEEE single, 2 registers, word order option
    TimePointSplit, // one register per field
    DateTypeG,      // 16-bit date
    DateTimeTypeF,  // 32-bit date and time
    Bytes,          // two bytes per register
    Scale,          // signed 16-bit exponent
    NodeState,
    Identification, // BCD or integer, 2 registers
    Unsigned,       // access number
    SignedWord,     // RSSI
};

struct LiveRegister {
    compiler::RegisterRange range;  // node, variable and texts, as regmap lists them
    Encoding encoding = Encoding::Integer;
    uint16_t scale_register = 0;    // 0: none
    bool bcd_to_int = false;        // identification as an integer
    bool swap = false;              // identification registers swapped
    std::string unit;               // from the data type's text
    // Whether the registers give the meter's value in `unit`: a float (the
    // exponent applied by the gateway), a scale register beside the value, or
    // a quantity without a unit. An integer of a quantity with a unit and no
    // scale register is the meter's mantissa: its decimal exponent is not
    // published, so it is not a value in `unit`.
    bool exact = true;
};

// The unit as shown beside a value: the data type's unit, or, where the
// exponent is not published, the unit marked as unscaled ("°C × 10ⁿ").
std::string shown_unit(const LiveRegister& reg);

// The register map of a compiled configuration, in register order, with the
// encoding of every range.
std::vector<LiveRegister> live_register_map(const compiler::CompiledImages& compiled);

// How the general parameters shape the registers.
struct LiveSettings {
    int float_word_order = 0;     // MBus_Convert_Float_Option_Words_Order
    int not_present_state = 255;  // Node_State of the general parameters
};

// What a read of one range gave.
enum class ReadStatus {
    Ok,
    Timeout,       // no complete answer within the time-out
    Exception,     // a Modbus exception response
    NotConnected,  // the gateway could not be reached
    NotAnswering,  // an earlier range of the poll got no answer: not asked again
    BadReply,      // an answer that does not fit the request (`error` says how)
    NotRead,
};

struct RegisterRead {
    ReadStatus status = ReadStatus::NotRead;
    std::vector<uint16_t> words;
    int exception_code = 0;
    std::string error;  // the transport's text for a failure
};

// The status of a shown value. Each has its text entry; `status_text` words it.
enum class LiveStatus {
    Ok,
    ScaleNotPublished,  // an integer whose decimal exponent the gateway does not publish
    ScaleNotRead,       // the value's scale register did not answer: the value is unscaled
    NotPresent,         // the gateway reports the meter as not present: a stale value
    Timeout,
    Exception,          // detail: "2 (illegal data address)"
    NotConnected,
    NotAnswering,
    BadReply,           // detail: how the answer differs from the request
    WrongSize,          // detail: what the encoding needs ("a float needs 2 registers")
    NotRead,
};

// A value as shown: the raw words always, the number or text when the words
// could be read, and the status.
struct LiveValue {
    std::vector<uint16_t> raw;
    std::optional<double> number;
    std::string text;    // time points and byte strings; the number as text otherwise
    LiveStatus status = LiveStatus::NotRead;
    std::string detail;  // completes the status's text (see LiveStatus)
    bool answered = false;
    bool exact = false;  // the value is the meter's value in its register's unit
};

// The status as shown, in the language of `texts` ("ok", "not present",
// "exception 2 (illegal data address)", "scale not published"...).
std::string status_text(const LiveValue& value, const TextSource& texts);
// The same in the built-in English, as the command line and its JSON give it.
std::string status_text(const LiveValue& value);

// The value of one range from its words. `scale` is the exponent read from
// the range's scale register, if any.
LiveValue interpret(const LiveRegister& reg, const std::vector<uint16_t>& words, const LiveSettings& settings,
                    std::optional<int16_t> scale);

// Every range of `map` from the reads (one per range, same order): scales
// applied, node state told, failures shown as such.
std::vector<LiveValue> interpret_all(const std::vector<LiveRegister>& map, const std::vector<RegisterRead>& reads,
                                     const LiveSettings& settings);

// How a poll went as a whole: every range answered with its registers, some
// did not (time-outs, exceptions, answers that do not fit: the gateway was
// reached), or none could be read because the gateway could not be reached.
enum class PollOutcome { AllAnswered, SomeDidNot, Unreachable };
PollOutcome poll_outcome(const std::vector<RegisterRead>& reads);

// The settings of a project's ParGen.xml (defaults when it has none).
LiveSettings live_settings(const std::filesystem::path& project_folder, int profile);

// What a meter looks like from the registers of one poll: its node-state
// register says present or not present; a meter whose registers did not
// answer at all is "not answering"; a meter without a node-state register
// that answered is taken as present.
enum class NodePresence { Present, NotPresent, NotAnswering };
NodePresence node_presence(const std::vector<LiveRegister>& map, const std::vector<LiveValue>& values,
                           int node_position);

// A project ready to be watched: its register map, its settings, and the
// gateway's Modbus TCP address from ParGen.xml ("IP:port") as the default.
struct LiveProject {
    std::vector<LiveRegister> map;
    LiveSettings settings;
    std::string address;
};
// Throws gatecraft::Error when the project does not compile.
LiveProject load_live_project(const std::filesystem::path& project_folder, int profile);

// "HOST" or "HOST:PORT" (port 1 to 65535, `default_port` when not given);
// nothing when the text is not one.
struct HostPort {
    std::string host;
    int port = 502;
};
std::optional<HostPort> parse_host_port(std::string_view text, int default_port);

// ---- the gateway side: what the simulated gateway publishes ------------------

std::vector<uint16_t> encode_integer(int64_t value, int registers);
std::vector<uint16_t> encode_float(float value, int word_order);
std::vector<uint16_t> encode_bytes(const std::vector<uint8_t>& bytes, int registers);
std::vector<uint16_t> encode_identification(uint32_t bcd, bool to_int, bool swap);

// Name of a Modbus exception code.
std::string exception_text(int code);

// One poll as a CSV table (register, node, variable, raw words, value, unit,
// status), for copying and exporting; written in live_log.cpp with the
// record file's rows.
std::string live_values_csv(const std::vector<LiveRegister>& map, const std::vector<LiveValue>& values);

}  // namespace gatecraft::live
