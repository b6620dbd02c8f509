// Register words into values: one row per encoding and corner, words written
// by hand from the register layout (most significant register first, IEEE
// single, BCD digits), and the encoder the simulated gateway uses pinned to
// the same words.
#include <gtest/gtest.h>

#include <cmath>

#include "live/register_values.h"

namespace gatecraft::live {
namespace {

using compiler::RegisterKind;

// The register gets only its encoding and kind. Unit, scale register, node position and the other
// fields keep their defaults.
LiveRegister reg(Encoding e, RegisterKind kind = RegisterKind::Value) {
    LiveRegister r;
    r.encoding = e;
    r.range.kind = kind;
    return r;
}

// settings holds the word order and the not-present node state. scale is a power-of-ten exponent
// passed to interpret. number is empty when no number is expected, and status is the text
// status_text must give.
struct Case {
    const char* what;
    LiveRegister reg;
    std::vector<uint16_t> words;
    LiveSettings settings;
    std::optional<int16_t> scale;
    std::optional<double> number;
    const char* text;
    const char* status;
};

LiveRegister identification(bool to_int, bool swap) {
    LiveRegister r = reg(Encoding::Identification, RegisterKind::IdentificationNumber);
    r.bcd_to_int = to_int;
    r.swap = swap;
    return r;
}

TEST(RegisterValues, WordsAreReadByTheirEncoding) {
    // The first field is the float word order (0 least significant register first, 1 most
    // significant first). The second is the node state that means not present, as the rows with
    // {0, 7} show.
    const LiveSettings lsw_first{0, 255};
    const LiveSettings msw_first{1, 255};
    const Case cases[] = {
        {"16-bit positive", reg(Encoding::Integer), {0x3039}, {}, {}, 12345, "12345", "ok"},
        {"16-bit negative", reg(Encoding::Integer), {0xFFFE}, {}, {}, -2, "-2", "ok"},
        {"32-bit, most significant first", reg(Encoding::Integer), {0x0001, 0x86A0}, {}, {}, 100000, "100000", "ok"},
        {"32-bit negative", reg(Encoding::Integer), {0xFFFF, 0xFF38}, {}, {}, -200, "-200", "ok"},
        {"48-bit", reg(Encoding::Integer), {0x0001, 0x0000, 0x0000}, {}, {}, 65536.0 * 65536.0, "4294967296", "ok"},
        {"64-bit", reg(Encoding::Integer), {0, 0, 0, 7}, {}, {}, 7, "7", "ok"},
        {"scale 10^-2", reg(Encoding::Integer), {0x04D2}, {}, int16_t{-2}, 12.34, "12.34", "ok"},
        {"scale 10^3", reg(Encoding::Integer), {0x0005}, {}, int16_t{3}, 5000, "5000", "ok"},
        // 1.5f = 0x3FC00000
        {"float, least significant first", reg(Encoding::Float), {0x0000, 0x3FC0}, lsw_first, {}, 1.5, "1.5", "ok"},
        {"float, most significant first", reg(Encoding::Float), {0x3FC0, 0x0000}, msw_first, {}, 1.5, "1.5", "ok"},
        {"float needs two registers", reg(Encoding::Float), {0x3FC0}, {}, {}, {}, "", "a float needs 2 registers"},
        {"split time point, 6 registers", reg(Encoding::TimePointSplit), {2026, 12, 3, 8, 5, 9}, {}, {}, {},
         "2026-12-03 08:05:09", "ok"},
        {"split time point, 5 registers", reg(Encoding::TimePointSplit), {2026, 1, 31, 23, 59}, {}, {}, {},
         "2026-01-31 23:59", "ok"},
        {"scale register", reg(Encoding::Scale, RegisterKind::Scale), {0xFFFD}, {}, {}, -3, "-3", "ok"},
        {"node state present", reg(Encoding::NodeState, RegisterKind::NodeState), {0}, {0, 255}, {}, 0, "0", "ok"},
        {"node state not present", reg(Encoding::NodeState, RegisterKind::NodeState), {255}, {0, 255}, {}, 255, "255",
         "not present"},
        {"other not-present value", reg(Encoding::NodeState, RegisterKind::NodeState), {7}, {0, 7}, {}, 7, "7",
         "not present"},
        {"identification BCD", identification(false, false), {0x1234, 0x5678}, {}, {}, {}, "12345678", "ok"},
        {"identification BCD swapped", identification(false, true), {0x5678, 0x1234}, {}, {}, {}, "12345678", "ok"},
        // 12345678 = 0x00BC614E
        {"identification as integer", identification(true, false), {0x00BC, 0x614E}, {}, {}, {}, "12345678", "ok"},
        {"access number", reg(Encoding::Unsigned, RegisterKind::AccessNumber), {0x00C8}, {}, {}, 200, "200", "ok"},
        {"RSSI", reg(Encoding::SignedWord, RegisterKind::Rssi), {0xFFB5}, {}, {}, -75, "-75", "ok"},
        {"bytes", reg(Encoding::Bytes), {0x4142, 0x4300}, {}, {}, {}, "41 42 43 00", "ok"},
    };
    for (const Case& c : cases) {
        const LiveValue v = interpret(c.reg, c.words, c.settings, c.scale);
        // raw always keeps the words exactly as given, even when the value cannot be read from
        // them.
        EXPECT_EQ(v.raw, c.words) << c.what;
        EXPECT_EQ(status_text(v), c.status) << c.what;
        EXPECT_EQ(v.text, c.text) << c.what;
        if (c.number) {
            ASSERT_TRUE(v.number) << c.what;
            // The tolerance is relative, so for an expected 0 it is 0 and the match must be exact.
            EXPECT_NEAR(*v.number, *c.number, 1e-9 * std::fabs(*c.number)) << c.what;
        } else {
            EXPECT_FALSE(v.number) << c.what;
        }
    }
}

TEST(RegisterValues, TheSimulatorsEncodingGivesTheSameWords) {
    // The same words as the interpret rows: encode_integer takes a value and a register count and
    // writes two's complement, most significant register first. encode_float takes the word order
    // that LiveSettings uses. encode_identification takes the to-int and swap flags in the order
    // identification() does. encode_bytes pads with zero, so three bytes fill two registers as
    // 0x4300.
    EXPECT_EQ(encode_integer(100000, 2), (std::vector<uint16_t>{0x0001, 0x86A0}));
    EXPECT_EQ(encode_integer(-2, 1), (std::vector<uint16_t>{0xFFFE}));
    EXPECT_EQ(encode_integer(-200, 2), (std::vector<uint16_t>{0xFFFF, 0xFF38}));
    EXPECT_EQ(encode_float(1.5f, 0), (std::vector<uint16_t>{0x0000, 0x3FC0}));
    EXPECT_EQ(encode_float(1.5f, 1), (std::vector<uint16_t>{0x3FC0, 0x0000}));
    EXPECT_EQ(encode_identification(0x12345678, false, false), (std::vector<uint16_t>{0x1234, 0x5678}));
    EXPECT_EQ(encode_identification(0x12345678, true, false), (std::vector<uint16_t>{0x00BC, 0x614E}));
    EXPECT_EQ(encode_identification(0x12345678, false, true), (std::vector<uint16_t>{0x5678, 0x1234}));
    EXPECT_EQ(encode_bytes({0x41, 0x42, 0x43}, 2), (std::vector<uint16_t>{0x4142, 0x4300}));
}

// A poll's failures stay visible beside the values that did arrive.
TEST(RegisterValues, FailuresAndAbsentNodesAreShownAsSuch) {
    // Entries 0 to 2 belong to node 1. Entry 1 takes its exponent from the scale register at 30,
    // which is entry 2. Entry 3 belongs to node 2, which has no node state in this map.
    std::vector<LiveRegister> map(4);
    map[0] = reg(Encoding::NodeState, RegisterKind::NodeState);
    map[1] = reg(Encoding::Integer);
    map[1].scale_register = 30;
    map[2] = reg(Encoding::Scale, RegisterKind::Scale);
    map[2].range.first = 30;
    map[3] = reg(Encoding::Integer);
    map[3].range.node_position = 2;
    for (int i = 0; i < 3; ++i) map[static_cast<size_t>(i)].range.node_position = 1;

    std::vector<RegisterRead> reads(4);
    // A read is {status, words, exception code, error text}. Node 1 reports 255, the not-present
    // state under LiveSettings{0, 255}.
    reads[0] = {ReadStatus::Ok, {255}, 0, {}};
    reads[1] = {ReadStatus::Ok, {1234}, 0, {}};
    reads[2] = {ReadStatus::Ok, {0xFFFF}, 0, {}};
    reads[3] = {ReadStatus::Exception, {}, 2, {}};
    const auto values = interpret_all(map, reads, LiveSettings{0, 255});
    EXPECT_EQ(status_text(values[0]), "not present");
    // The scale word 0xFFFF is -1, so 1234 becomes 123.4. The value still carries node 1's
    // not-present status.
    EXPECT_EQ(status_text(values[1]), "not present");  // the meter did not answer the gateway: a stale value
    ASSERT_TRUE(values[1].number);
    EXPECT_DOUBLE_EQ(*values[1].number, 123.4);  // its scale register applied
    EXPECT_EQ(status_text(values[3]), "exception 2 (illegal data address)");
    EXPECT_FALSE(values[3].number);

    reads[3] = {ReadStatus::Timeout, {}, 0, {}};
    // The status text of a timed-out read is "timeout".
    EXPECT_EQ(status_text(interpret_all(map, reads, {})[3]), "timeout");
    const std::string csv = live_values_csv(map, values);
    // The CSV writes raw words as four upper-case hex digits, so node 1's 255 appears as 00FF.
    EXPECT_NE(csv.find("00FF"), std::string::npos) << csv;  // raw words beside the value
}

// A quantity with a unit published as a bare integer is not a value in that
// unit: the row says so in its unit, its status and its exactness; a float,
// a scale register or a count without a unit is exact.
TEST(RegisterValues, AValueWithoutItsExponentIsMarkedAsUnscaled) {
    LiveRegister temperature = reg(Encoding::Integer);
    temperature.unit = "\u00B0C";
    // exact false marks an integer published without its exponent.
    temperature.exact = false;
    LiveRegister scaled = temperature;
    scaled.exact = true;
    scaled.scale_register = 30;
    LiveRegister count = reg(Encoding::Integer);  // no unit
    LiveRegister scale = reg(Encoding::Scale, RegisterKind::Scale);
    scale.range.first = 30;

    const std::vector<LiveRegister> map{temperature, scaled, count, scale};
    std::vector<RegisterRead> reads{{ReadStatus::Ok, {201}, 0, {}},
                                    {ReadStatus::Ok, {201}, 0, {}},
                                    {ReadStatus::Ok, {201}, 0, {}},
                                    {ReadStatus::Ok, {0xFFFF}, 0, {}}};
    auto values = interpret_all(map, reads, {});
    // An inexact register shows its unit followed by " × 10ⁿ", so the reader knows a power of ten
    // is missing.
    EXPECT_EQ(shown_unit(temperature), "\u00B0C \u00D7 10\u207F");
    EXPECT_EQ(status_text(values[0]), "scale not published");
    EXPECT_FALSE(values[0].exact);
    EXPECT_DOUBLE_EQ(*values[0].number, 201);  // the integer as published, nothing invented
    EXPECT_EQ(shown_unit(scaled), "\u00B0C");
    EXPECT_EQ(status_text(values[1]), "ok");
    EXPECT_TRUE(values[1].exact);
    // 201 times the scale register's 10^-1 gives 20.1.
    EXPECT_DOUBLE_EQ(*values[1].number, 20.1);
    // A count without a unit is shown as ok and exact, though it is a bare integer too.
    EXPECT_EQ(status_text(values[2]), "ok");
    EXPECT_TRUE(values[2].exact);

    // The scale register did not answer: the value is unscaled, and says so.
    reads[3] = {ReadStatus::Timeout, {}, 0, {}};
    // When the scale register times out, a register marked exact falls back to the unscaled
    // integer, and its status and exactness show that.
    values = interpret_all(map, reads, {});
    EXPECT_EQ(status_text(values[1]), "scale not read");
    EXPECT_FALSE(values[1].exact);
}

TEST(RegisterValues, AReplyThatDoesNotFitIsNamedAndThePollOutcomeFollows) {
    std::vector<LiveRegister> map(2, reg(Encoding::Integer));
    // The engine's error text is kept and, as the next checks show, status_text puts "reply does
    // not fit the request: " in front of it.
    std::vector<RegisterRead> reads{{ReadStatus::BadReply, {}, 0, "3 registers instead of 2"},
                                    {ReadStatus::NotAnswering, {}, 0, {}}};
    const auto values = interpret_all(map, reads, {});
    EXPECT_EQ(status_text(values[0]), "reply does not fit the request: 3 registers instead of 2");
    EXPECT_FALSE(values[0].number);
    EXPECT_EQ(status_text(values[1]), "not answering");
    // One BadReply and one NotAnswering give SomeDidNot even though nothing answered. Only reads
    // that are all NotConnected give Unreachable, and reads that are all Ok give AllAnswered.
    EXPECT_EQ(poll_outcome(reads), PollOutcome::SomeDidNot);
    reads = {{ReadStatus::NotConnected, {}, 0, {}}, {ReadStatus::NotConnected, {}, 0, {}}};
    EXPECT_EQ(poll_outcome(reads), PollOutcome::Unreachable);
    reads = {{ReadStatus::Ok, {1}, 0, {}}};
    EXPECT_EQ(poll_outcome(reads), PollOutcome::AllAnswered);
}

}  // namespace
}  // namespace gatecraft::live
