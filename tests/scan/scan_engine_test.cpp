// The scan engine in virtual time against the simulated converter and
// scripted converters: the frames on the wire, the time-outs and waits, the
// notifications, stop and abort, and converters that misbehave.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>

#include "common/gateway_interface.h"
#include "scan/mbus_frames.h"
#include "scan_fakes.h"
#include "virtual_meter.h"

using namespace gatecraft;
using namespace gatecraft::scan;
using namespace gatecraft::scan::testing;
namespace gw = gatecraft::gateway;

namespace {

sim::VirtualMeter meter(int address, const char* frame = kFrame, std::optional<std::string> id = std::nullopt) {
    return sim::make_virtual_meter(static_cast<uint8_t>(address), {hex(frame)}, std::move(id));
}

// A rig whose converter is the simulated one with these meters.
struct SimRig : EngineRig {
    sim::SimConverter converter;
    explicit SimRig(std::vector<sim::VirtualMeter> meters, sim::ConverterFaults faults = {})
        : converter(std::move(meters), faults) {
        channel.responder = converter_responder(converter);
    }
    std::vector<ParsedRequest> requests(RequestKind kind) const {
        std::vector<ParsedRequest> out;
        for (const Bytes& f : channel.frames())
            if (auto r = parse_request(f); r && r->kind == kind) out.push_back(*r);
        return out;
    }
};

// ---- Time-outs ---------------------------------------------------------------------

TEST(ScanTimeouts, ComputedFromTheBaudRate) {
    struct Case { int baud, add, short_ms, data_ms, control_ms; };
    for (const Case c : {Case{2400, 0, 587, 1802, 1000}, Case{2400, 10000, 10587, 11802, 11000},
                         Case{300, 0, 1550, 11266, 1000}, Case{9600, 0, 484, 788, 1000}}) {
        EXPECT_EQ(short_exchange_timeout(c.baud, c.add), c.short_ms) << c.baud;
        EXPECT_EQ(data_read_timeout(c.baud, c.add), c.data_ms) << c.baud;
        EXPECT_EQ(control_command_timeout(c.add), c.control_ms) << c.baud;
    }
}

TEST(ScanTimeouts, TickWrap) {
    struct Case { uint32_t now, start, timeout; bool timed_out; };
    const Case cases[] = {
        {1587, 1000, 587, false},             // exactly the time-out: not yet
        {1588, 1000, 587, true},
        {10, 5000, 587, true},                // the tick went below the send: the counter wrapped
        {0xFFFFFFFF, 0xFFFFFF00, 587, false}, // sent just before the wrap
        {330, 0xFFFFFF00, 587, false},        // 586 ms after the send, across the wrap
        {331, 0xFFFFFF00, 587, false},        // 587 ms
        {332, 0xFFFFFF00, 587, true},         // 588 ms: timed out, not 587 ms later than that
    };
    for (const Case& c : cases) EXPECT_EQ(tick_timed_out(c.now, c.start, c.timeout), c.timed_out) << c.now;
}

// ---- Primary scan ---------------------------------------------------------------------

TEST(PrimaryScan, ProbesExactlyAddresses0To250AndReportsEach) {
    SimRig rig({meter(1), meter(5, kFrame, "00000005")});
    ASSERT_TRUE(rig.start());
    rig.run();

    EXPECT_FALSE(rig.engine.FInScan());
    EXPECT_EQ(rig.engine.FResult(), kResultOk);
    EXPECT_FALSE(rig.channel.is_open());

    std::vector<int> probed;
    for (const auto& r : rig.requests(RequestKind::req_ud2)) probed.push_back(r.address);
    std::vector<int> expected(251);
    for (int i = 0; i <= 250; ++i) expected[i] = i;
    EXPECT_EQ(probed, expected);
    for (const Bytes& f : rig.channel.frames()) {
        const auto r = parse_request(f);
        ASSERT_TRUE(r);
        if (r->address > 250) {
            EXPECT_EQ(f, hex("10 40 FF 3F 16")) << "only the broadcast goes beyond 250";
        }
    }
    for (const auto& s : rig.channel.sent) {
        EXPECT_EQ(s.ip, "127.0.0.2");
        EXPECT_EQ(s.port, 10000);
    }

    ASSERT_EQ(rig.notes.size(), 253u);
    EXPECT_EQ(rig.notes.front(), (Notification{1, 0, 0, 1}));
    EXPECT_EQ(rig.notes.back(), (Notification{3, 0, 0, 1}));
    for (int a = 0; a <= 250; ++a)
        EXPECT_EQ(rig.notes[1 + a], (Notification{2, a, a == 1 || a == 5 ? 1 : 0, 1}));

    const auto slaves = rig.engine.MBus_Slave_List();
    ASSERT_EQ(slaves.size(), 2u);
    EXPECT_EQ(slaves[0].Primary_Addresss, 1);
    EXPECT_EQ(slaves[0].Secondary_Addresss, "12345678");
    EXPECT_EQ(slaves[1].Primary_Addresss, 5);
    EXPECT_EQ(slaves[1].Secondary_Addresss, "05");
    EXPECT_EQ(slaves[0].List_Var.size(), 1u);

    EXPECT_EQ(rig.channel.count_text(gw::kEnableAnalyzerMode), 1);
    EXPECT_EQ(rig.channel.count_text(gw::kDisableAnalyzerMode), 1);
    EXPECT_EQ(rig.channel.sent[1].bytes, hex("4F 72 76 61 6E 65 5F 53 5F 4D 3A 00 00 09 60 2C 02"));
    EXPECT_FALSE(rig.converter.analyzer_mode());
}

// Every wait and time-out of a one-address scan that finds nobody, turn by
// turn (40 ms per turn; replies arrive within the turn).
TEST(PrimaryScan, WaitsAndTimeOutsOfOneEmptyAddress) {
    SimRig rig({});
    ASSERT_TRUE(rig.start({.range = {7, 7}}));
    const uint32_t took = rig.run();
    const uint32_t expected = 4 * 40          // enable, its reply, set line, its reply
                              + 500 + 40      // wait, broadcast SND_NKE
                              + 15 * 40       // nobody answers: 600 ms > 587 ms short time-out
                              + 40            // step 4
                              + 500 + 40      // wait, REQ_UD2
                              + 46 * 40       // 1840 ms > 1802 ms data time-out
                              + 40            // step 4 passes the range
                              + 4 * 40;       // disable: 200, 201, 202, 203
    EXPECT_EQ(took, expected);
    EXPECT_EQ(rig.notes, (std::vector<Notification>{{1, 0, 0, 1}, {2, 7, 0, 1}, {3, 0, 0, 1}}));
}

// The worker's own loop keeps to the plan of turns even when every sleep
// ends late: the lateness comes off the next sleep instead of shifting every
// later turn, wait and time-out test.
TEST(PrimaryScan, WorkerLoopDoesNotAddUpLateWakeUps) {
    SimRig planned({meter(3)});
    ASSERT_TRUE(planned.start({.range = {0, 5}}));
    const uint32_t bound = planned.run();

    SimRig late({meter(3)});
    late.time.oversleep_ms = 3;
    late.engine.Event_Run().set();
    ASSERT_TRUE(late.start({.range = {0, 5}}));
    const std::atomic<bool> quit{false};
    const uint32_t begin = late.time.now;
    while (late.engine.FInScan()) {
        late.channel.deliver_due();
        late.engine.run_turn(quit);
    }
    // The same turns at the same times, up to the last sleep's lateness.
    EXPECT_NEAR(double(late.time.now - begin), double(bound), 3.0);
    EXPECT_EQ(late.of_kind(2), planned.of_kind(2));
}

struct CutCase {
    const char* name;
    int cut_after;
    bool fix_c;
    uint8_t fix_value;
    std::vector<uint8_t> c_fields_meter1;  // REQ_UD2 control bytes sent to the meter announcing more
    uint8_t first_c_meter2;
};
inline void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutAfter : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutAfter, FramesReadAndFrameCountBit) {
    const CutCase& c = GetParam();
    SimRig rig({meter(1, kFrameMore), meter(2)});
    ASSERT_TRUE(rig.start({.cut_after = c.cut_after, .fix_c = c.fix_c, .fix_c_value = c.fix_value, .range = {1, 2}}));
    rig.run();
    std::vector<uint8_t> to1;
    uint8_t first_to2 = 0;
    for (const auto& r : rig.requests(RequestKind::req_ud2)) {
        if (r.address == 1) to1.push_back(r.c_field);
        if (r.address == 2 && !first_to2) first_to2 = r.c_field;
    }
    EXPECT_EQ(to1, c.c_fields_meter1);
    EXPECT_EQ(first_to2, c.first_c_meter2);
    const auto slaves = rig.engine.MBus_Slave_List();
    ASSERT_EQ(slaves.size(), 2u);
    EXPECT_EQ(slaves[0].List_Var.size(), c.c_fields_meter1.size()) << "one record per frame read";
    EXPECT_EQ(rig.of_kind(2)[0], (Notification{2, 1, 1, 1}));
}

INSTANTIATE_TEST_SUITE_P(
    PrimaryScan, CutAfter,
    ::testing::Values(CutCase{"cut3_alternating", 3, false, 0, {0x7B, 0x5B, 0x7B}, 0x7B},
                      CutCase{"cut0_once", 0, false, 0, {0x7B}, 0x7B},
                      CutCase{"cut1_once", 1, false, 0, {0x7B}, 0x7B},
                      CutCase{"cut3_fixed_5x", 3, true, 0, {0x5B, 0x5B, 0x5B}, 0x5B},
                      CutCase{"cut3_fixed_7x", 3, true, 1, {0x7B, 0x7B, 0x7B}, 0x7B}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrimaryScan, ResetAndSndNkeFramesInOrder) {
    struct Case { int byte; bool fix_c; const char* reset; };
    for (const Case c : {Case{-1, false, "68 03 03 68 73 03 50 C6 16"}, Case{0, false, "68 04 04 68 73 03 50 00 C6 16"},
                         Case{-1, true, "68 03 03 68 53 03 50 A6 16"}}) {
        SimRig rig({meter(3)});
        ASSERT_TRUE(rig.start({.app_reset = true, .snd_nke = true, .fix_c = c.fix_c, .app_reset_byte = c.byte,
                               .range = {3, 3}}));
        rig.run();
        const std::vector<Bytes> expected{hex("10 40 FF 3F 16"), hex(c.reset), hex("10 40 03 43 16"),
                                          hex(c.fix_c ? "10 5B 03 5E 16" : "10 7B 03 7E 16")};
        EXPECT_EQ(rig.channel.frames(), expected) << c.reset;
        EXPECT_EQ(rig.engine.MBus_Slave_List().size(), 1u);
    }
}

// A converter that confirms its commands and answers every REQ_UD2 with `answer`.
EngineRig& script_answer(EngineRig& rig, Bytes answer) {
    rig.channel.responder = [answer](std::span<const uint8_t> d) -> std::vector<Bytes> {
        const Bytes b(d.begin(), d.end());
        if (b == text_bytes(gw::kEnableAnalyzerMode)) return {text_bytes(gw::kAnalyzerEnabledReply)};
        if (b == text_bytes(gw::kDisableAnalyzerMode)) return {text_bytes(gw::kAnalyzerDisabledReply)};
        if (b.size() == 17 && b[0] == 'O') return {text_bytes(gw::kSetLineReply)};
        if (auto r = parse_request(b); r && r->kind == RequestKind::req_ud2) return {answer};
        return {};
    };
    return rig;
}

TEST(PrimaryScan, AnswerMustBeLongerThan21Bytes) {
    struct Case { const char* answer; int found; };
    // Header only (21 bytes), then the same with one filler record 2F (22 bytes).
    for (const Case c : {Case{"68 0F 0F 68 08 01 72 78 56 34 12 2D 2C 01 07 00 00 00 00 F0 16", 0},
                         Case{"68 10 10 68 08 01 72 78 56 34 12 2D 2C 01 07 00 00 00 00 2F 1F 16", 1},
                         Case{"E5", 0}}) {
        EngineRig rig;
        script_answer(rig, hex(c.answer));
        ASSERT_TRUE(rig.start({.range = {1, 1}}));
        rig.run();
        EXPECT_EQ(rig.of_kind(2), (std::vector<Notification>{{2, 1, c.found, 1}})) << c.answer;
        EXPECT_EQ(rig.engine.MBus_Slave_List().size(), static_cast<size_t>(c.found));
    }
}

// ---- Secondary search --------------------------------------------------------------------

TEST(SecondarySearch, NobodyAnswersTenSelections) {
    SimRig rig({});
    ASSERT_TRUE(rig.start({.type = TScanType::saSecondaryAddress}));
    rig.run();
    const auto selections = rig.requests(RequestKind::selection);
    ASSERT_EQ(selections.size(), 10u);
    for (int a = 0; a < 10; ++a)
        EXPECT_EQ(selections[a].data, (Bytes{0xFF, 0xFF, 0xFF, static_cast<uint8_t>(a << 4 | 0x0F), 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(rig.notes, (std::vector<Notification>{{1, 0, 0, 2}, {3, 0, 0, 2}}));
    // SND_NKE to the broadcast address before the search.
    EXPECT_EQ(rig.channel.frames().front(), hex("10 40 FF 3F 16"));
}

TEST(SecondarySearch, MetersSharingSevenDigitsAreSplitAtDigitH) {
    SimRig rig({meter(0, kFrame, "12345670"), meter(0, kFrame, "87654321"), meter(0, kFrame, "12345671")});
    ASSERT_TRUE(rig.start({.type = TScanType::saSecondaryAddress}));
    rig.run();
    EXPECT_EQ(rig.of_kind(2), (std::vector<Notification>{{2, 0x12345670, 1, 2},
                                                          {2, 0x12345671, 1, 2},
                                                          {2, static_cast<int>(0x87654321u), 1, 2}}));
    EXPECT_EQ(rig.notes.back(), (Notification{3, 0, 0, 2}));
    const auto slaves = rig.engine.MBus_Slave_List();
    ASSERT_EQ(slaves.size(), 3u);
    EXPECT_EQ(slaves[0].Secondary_Addresss, "12345670");
    EXPECT_EQ(slaves[1].Secondary_Addresss, "12345671");
    EXPECT_EQ(slaves[2].Secondary_Addresss, "87654321");
    // Every REQ_UD2 of the search goes to the selected meter.
    for (const auto& r : rig.requests(RequestKind::req_ud2)) EXPECT_EQ(r.address, 0xFD);
}

TEST(SecondarySearch, SameIdentificationCannotBeSeparated) {
    SimRig rig({meter(0, kFrame, "12345678"), meter(0, kFrame, "12345678"), meter(0, kFrame, "55555555")});
    ASSERT_TRUE(rig.start({.type = TScanType::saSecondaryAddress}));
    rig.run();
    EXPECT_EQ(rig.of_kind(2), (std::vector<Notification>{{2, 0x55555555, 1, 2}}));
    EXPECT_EQ(rig.notes.back(), (Notification{3, 0, 0, 2}));
    EXPECT_EQ(rig.engine.FResult(), kResultOk);
    // Digit H tried 0 to 9 under 1234567, then the search went on.
    int under_1234567 = 0;
    for (const auto& r : rig.requests(RequestKind::selection)) under_1234567 += r.data[0] >> 4 == 7 && (r.data[0] & 0x0F) != 0x0F && r.data[1] == 0x56;
    EXPECT_EQ(under_1234567, 10);
}

TEST(SecondarySearch, UnreadableAnswerGoesOneDigitDeeper) {
    // Two meters that a selection cannot tell apart answer the REQ_UD2 together.
    EngineRig rig;
    int selections = 0;
    rig.channel.responder = [&](std::span<const uint8_t> d) -> std::vector<Bytes> {
        const Bytes b(d.begin(), d.end());
        if (b == text_bytes(gw::kEnableAnalyzerMode)) return {text_bytes(gw::kAnalyzerEnabledReply)};
        if (b == text_bytes(gw::kDisableAnalyzerMode)) return {text_bytes(gw::kAnalyzerDisabledReply)};
        if (b.size() == 17 && b[0] == 'O') return {text_bytes(gw::kSetLineReply)};
        const auto r = parse_request(b);
        if (r && r->kind == RequestKind::selection) return {++selections == 1 ? Bytes{0xE5} : text_bytes(gw::kNoSlaveReply)};
        if (r && r->kind == RequestKind::req_ud2) return {hex("68 15 15 68 08 05 72")};
        return {};
    };
    ASSERT_TRUE(rig.start({.type = TScanType::saSecondaryAddress}));
    rig.run();
    // A=0 acknowledged, its answer unreadable: B tried 0-9 under A=0, then A 1-9.
    EXPECT_EQ(selections, 1 + 10 + 9);
    EXPECT_TRUE(rig.of_kind(2).empty());
}

// ---- Stop, abort, start ---------------------------------------------------------------------

TEST(ScanControl, StopFinishesTheDeviceAndNotifiesTheEnd) {
    SimRig rig({meter(1)});
    ASSERT_TRUE(rig.start());
    rig.run([&] { if (rig.of_kind(2).size() == 3) rig.engine.Stop_Scan(); });
    EXPECT_EQ(rig.of_kind(2).size(), 3u);
    EXPECT_EQ(rig.notes.back(), (Notification{3, 0, 0, 1}));
    EXPECT_EQ(rig.channel.count_text(gw::kDisableAnalyzerMode), 1);
    EXPECT_EQ(rig.engine.FResult(), kResultOk);
}

TEST(ScanControl, AbortEndsAtOnceWithoutTheEndNotification) {
    for (TScanType type : {TScanType::saPrimaryAddress, TScanType::saSecondaryAddress}) {
        SimRig rig({meter(1)});
        ASSERT_TRUE(rig.start({.type = type}));
        size_t frames_at_abort = 0;
        rig.run([&] {
            if (!frames_at_abort && rig.channel.frames().size() == 4) {
                rig.engine.Abort_Scan();
                frames_at_abort = 4;
            }
        });
        EXPECT_EQ(rig.channel.frames().size(), frames_at_abort) << "no frame after the abort";
        EXPECT_TRUE(rig.of_kind(3).empty());
        EXPECT_EQ(rig.channel.count_text(gw::kDisableAnalyzerMode), 1);
        EXPECT_FALSE(rig.engine.FInScan());
    }
}

TEST(ScanControl, StoppedSecondarySearchSendsNoEndNotification) {
    SimRig rig({});
    ASSERT_TRUE(rig.start({.type = TScanType::saSecondaryAddress}));
    rig.run([&] { if (rig.requests(RequestKind::selection).size() == 2) rig.engine.Stop_Scan(); });
    EXPECT_EQ(rig.requests(RequestKind::selection).size(), 2u);
    EXPECT_TRUE(rig.of_kind(3).empty());
}

TEST(ScanControl, StartRefusedWhileRunning) {
    SimRig rig({meter(1)});
    ASSERT_TRUE(rig.start({.range = {1, 1}}));
    rig.time.sleep_ms(rig.engine.step(rig.time.now));
    EXPECT_FALSE(rig.start({.type = TScanType::saSecondaryAddress}));
    rig.run();
    EXPECT_EQ(rig.notes.front(), (Notification{1, 0, 0, 1})) << "the first scan's settings stayed";
    EXPECT_TRUE(rig.start({.range = {1, 1}})) << "and a new scan starts once it ended";
}

TEST(ScanControl, NotificationExceptionsAreSwallowed) {
    SimRig rig({meter(2)});
    ASSERT_TRUE(rig.engine.Start_Scan(TScanType::saPrimaryAddress, TSelectHard::shEthernet, "127.0.0.2", 2400, 1,
                                      false, false, 3, false, 0, false, -1,
                                      [](int, int, int, int) { throw std::runtime_error("window gone"); },
                                      {0, 3}));
    rig.run();
    EXPECT_EQ(rig.engine.MBus_Slave_List().size(), 1u);
    EXPECT_EQ(rig.engine.FResult(), kResultOk);
}

// ---- A converter that does not cooperate ----------------------------------------------------------

TEST(ScanEnding, SilentConverterMeansNoAnalyzer) {
    SimRig rig({meter(1)}, {.silent = true});
    ASSERT_TRUE(rig.start());
    rig.run();
    EXPECT_EQ(rig.engine.FResult(), kResultNoAnalyzer);
    EXPECT_EQ(rig.channel.count_text(gw::kEnableAnalyzerMode), 1);
    EXPECT_EQ(rig.channel.count_text(gw::kDisableAnalyzerMode), 3);
    EXPECT_TRUE(rig.notes.empty());
    EXPECT_TRUE(rig.channel.frames().empty());
}

TEST(ScanEnding, DisableTriedThreeTimesThenTheScanEnds) {
    EngineRig rig;
    script_answer(rig, hex("E5"));
    auto inner = rig.channel.responder;
    rig.channel.responder = [inner](std::span<const uint8_t> d) -> std::vector<Bytes> {
        if (Bytes(d.begin(), d.end()) == text_bytes(gw::kDisableAnalyzerMode)) return {text_bytes("Disabled")};
        return inner(d);
    };
    ASSERT_TRUE(rig.start({.range = {0, 0}}));
    rig.run();
    EXPECT_EQ(rig.channel.count_text(gw::kDisableAnalyzerMode), 3);
    EXPECT_EQ(rig.notes.back(), (Notification{3, 0, 0, 1}));
    EXPECT_FALSE(rig.engine.FInScan());
}

TEST(ScanEnding, SetLineNotConfirmed) {
    EngineRig rig;
    script_answer(rig, hex("E5"));
    auto inner = rig.channel.responder;
    rig.channel.responder = [inner](std::span<const uint8_t> d) -> std::vector<Bytes> {
        if (d.size() == 17) return {text_bytes("\n\rDone")};
        return inner(d);
    };
    ASSERT_TRUE(rig.start());
    rig.run();
    EXPECT_EQ(rig.engine.FResult(), kResultNoAnalyzer);
    EXPECT_TRUE(rig.channel.frames().empty());
}

bool is_mbus_frame(std::span<const uint8_t> d) { return !d.empty() && (d[0] == 0x10 || d[0] == 0x68); }

struct HostileCase {
    const char* name;
    sim::ConverterFaults faults;
    uint32_t mbus_latency_ms;  // M-Bus answers arrive this late
    int flood;                 // garbage datagrams after every M-Bus answer
};
inline void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileConverter : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileConverter, PrimaryScanEndsAndFindsOnlyValidMeters) {
    const HostileCase& c = GetParam();
    SimRig rig({meter(1, kFrameMore, "11111111"), meter(2, kFrame, "11111112")}, c.faults);
    rig.channel.latency_of = [&](std::span<const uint8_t> d) { return is_mbus_frame(d) ? c.mbus_latency_ms : 0; };
    std::mt19937 random(7);
    auto inner = rig.channel.responder;
    rig.channel.responder = [&, inner](std::span<const uint8_t> d) {
        auto out = inner(d);
        for (int i = 0; is_mbus_frame(d) && i < c.flood; ++i) {
            Bytes junk(random() % 3000);
            for (auto& b : junk) b = static_cast<uint8_t>(random());
            out.push_back(std::move(junk));
        }
        return out;
    };
    ASSERT_TRUE(rig.start({.range = {0, 4}}));
    rig.run();
    EXPECT_FALSE(rig.engine.FInScan());
    // Every address is reported once: found, not found, or read in part.
    EXPECT_EQ(rig.of_kind(2).size() + rig.of_kind(kNotifyIncomplete).size(), 5u);
    for (const auto& s : rig.engine.MBus_Slave_List()) {
        EXPECT_TRUE(s.Secondary_Addresss == "11111111" || s.Secondary_Addresss == "11111112") << s.Secondary_Addresss;
        EXPECT_LE(s.List_Var.size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ScanEnding, HostileConverter,
    ::testing::Values(HostileCase{"drop_every_3", {.drop_every = 3}, 0, 0},
                      HostileCase{"garble_every_3", {.garble_every = 3}, 0, 0},
                      HostileCase{"answers_after_the_short_time_out", {}, 700, 0},
                      HostileCase{"answers_after_every_time_out", {}, 2500, 0},
                      HostileCase{"floods_garbage", {}, 0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// A converter that answers every selection with garbage makes every value a
// collision, so the search would walk all 10^8 identifications: it keeps
// turning, and Stop ends it at the next digit.
TEST(ScanEnding, GarbageToEverySelectionCanBeStopped) {
    EngineRig rig;
    script_answer(rig, hex("E5"));
    auto inner = rig.channel.responder;
    rig.channel.responder = [inner](std::span<const uint8_t> d) -> std::vector<Bytes> {
        if (auto r = parse_request(d); r && r->kind == RequestKind::selection) return {hex("12 34")};
        return inner(d);
    };
    ASSERT_TRUE(rig.start({.type = TScanType::saSecondaryAddress}));
    int selections = 0;
    rig.run([&] {
        selections = static_cast<int>(rig.channel.frames().size());
        if (selections == 200) rig.engine.Stop_Scan();
    });
    EXPECT_LE(selections, 202);
    EXPECT_EQ(rig.channel.count_text(gw::kDisableAnalyzerMode), 1);
}

TEST(Datagrams, LongerThanTheAnswerBufferAreDropped) {
    EngineRig rig;
    rig.channel.inject(Bytes(2049, 0x68));
    EXPECT_FALSE(rig.engine.Answer_Arrived());
    rig.channel.inject(Bytes(2048, 0x68));
    EXPECT_TRUE(rig.engine.Answer_Arrived());
    EXPECT_EQ(rig.engine.answer().size(), 2048u);
}

TEST(TickWrap, ScanAcrossTheWrapTakesAsLongAsAnyOther) {
    SimRig plain({meter(3)});
    ASSERT_TRUE(plain.start({.range = {0, 5}}));
    const uint32_t normal = plain.run();

    SimRig wrapped({meter(3)});
    wrapped.time.now = 0xFFFFF000;  // about 4 s before the counter wraps
    ASSERT_TRUE(wrapped.start({.range = {0, 5}}));
    EXPECT_EQ(wrapped.run(), normal);
    EXPECT_EQ(wrapped.of_kind(2), plain.of_kind(2));
}

// ---- Answers that belong to another request --------------------------------------------------

// A meter's answer frame (kFrame) from `address` with identification `id`.
Bytes frame_of(int address, const std::string& id, const char* frame = kFrame) {
    return sim::make_virtual_meter(static_cast<uint8_t>(address), {hex(frame)}, id).frames[0];
}

// A converter that follows the commands and leaves the M-Bus requests to `mbus`.
void script_mbus(EngineRig& rig, std::function<std::vector<Bytes>(const ParsedRequest&)> mbus) {
    rig.channel.responder = [mbus](std::span<const uint8_t> d) -> std::vector<Bytes> {
        const Bytes b(d.begin(), d.end());
        if (b == text_bytes(gw::kEnableAnalyzerMode)) return {text_bytes(gw::kAnalyzerEnabledReply)};
        if (b == text_bytes(gw::kDisableAnalyzerMode)) return {text_bytes(gw::kAnalyzerDisabledReply)};
        if (b.size() == 17 && b[0] == 'O') return {text_bytes(gw::kSetLineReply)};
        if (auto r = parse_request(b)) return mbus(*r);
        return {};
    };
}

// The converter passes on whatever the line carries: a frame from another
// address, a late answer, an answer twice. Each belongs to another request
// and is left aside; only the meter at the polled address is found, once.
TEST(StaleAnswers, PrimaryScanTakesOnlyTheFrameOfThePolledAddress) {
    struct Case {
        const char* name;
        std::function<std::vector<Bytes>(uint8_t address)> answers;  // to a REQ_UD2
        uint32_t latency_ms;
        std::vector<int> found;
    };
    const Case cases[] = {
        // Every address answered by the meter at 7 ("four addresses found, all primary 7").
        {"one_meter_answers_for_all", [](uint8_t) { return std::vector<Bytes>{frame_of(7, "00000007")}; }, 0, {7}},
        // The meter at 5 answers twice; the second copy comes while 6 is polled.
        {"answer_twice", [](uint8_t a) {
             return a == 5 ? std::vector<Bytes>{frame_of(5, "00000005"), frame_of(5, "00000005")} : std::vector<Bytes>{};
         }, 0, {5}},
        // An acknowledge is no answer to a read: the frame behind it is.
        {"acknowledge_before_the_frame", [](uint8_t a) {
             return a == 5 ? std::vector<Bytes>{{0xE5}, frame_of(5, "00000005")} : std::vector<Bytes>{};
         }, 0, {5}},
        // The meter at 5 answers after its time-out, while 6 is polled.
        {"answer_after_its_time_out", [](uint8_t a) {
             return a == 5 ? std::vector<Bytes>{frame_of(5, "00000005")} : std::vector<Bytes>{};
         }, 2500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        script_mbus(rig, [&](const ParsedRequest& r) {
            return r.kind == RequestKind::req_ud2 ? c.answers(r.address) : std::vector<Bytes>{};
        });
        rig.channel.latency_of = [&](std::span<const uint8_t> d) -> uint32_t {
            const auto r = parse_request(d);
            return r && r->kind == RequestKind::req_ud2 ? c.latency_ms : 0;
        };
        Bytes held;  // outlives the responder that keeps it
        if (std::string(c.name) == "answer_twice") {
            // The second copy comes with the next request's answer.
            auto inner = rig.channel.responder;
            rig.channel.responder = [inner, &held](std::span<const uint8_t> d) {
                auto out = inner(d);
                const auto r = parse_request(d);
                if (r && r->kind == RequestKind::req_ud2 && r->address == 5 && out.size() == 2) {
                    held = out.back();
                    out.pop_back();
                } else if (r && r->kind == RequestKind::req_ud2 && r->address == 6 && !held.empty()) {
                    out.push_back(held);
                }
                return out;
            };
        }
        ASSERT_TRUE(rig.start({.range = {4, 8}}));
        rig.run();
        std::vector<int> found;
        for (const auto& n : rig.of_kind(2))
            if (n[2] == 1) found.push_back(n[1]);
        EXPECT_EQ(found, c.found);
        const auto slaves = rig.engine.MBus_Slave_List();
        ASSERT_EQ(slaves.size(), c.found.size());
        for (size_t i = 0; i < slaves.size(); ++i) EXPECT_EQ(slaves[i].Primary_Addresss, c.found[i]);
        EXPECT_EQ(rig.of_kind(2).size(), 5u) << "every address reported once";
    }
}

// In the secondary search a frame must carry the selected digits, and a
// frame is no answer to a selection: a late frame of the meter just read,
// arriving after the next selection, is not taken for a collision, and a
// frame of another meter is not read as the selected one.
TEST(StaleAnswers, SecondarySearchReadsOnlyTheSelectedMeter) {
    EngineRig rig;
    bool late_frame_sent = false;
    script_mbus(rig, [&](const ParsedRequest& r) -> std::vector<Bytes> {
        if (r.kind == RequestKind::selection) {
            const auto p = selection_pattern(r);
            const bool one = p && p->id_nibbles[0] == 1;
            const bool two = p && p->id_nibbles[0] == 2;
            std::vector<Bytes> out;
            // The frame of meter 1 once more, right behind the next selection's verdict.
            if (two && !late_frame_sent) {
                late_frame_sent = true;
                out.push_back(text_bytes(gw::kNoSlaveReply));
                out.push_back(frame_of(1, "11111111"));
                return out;
            }
            if (one) return {{0xE5}};
            if (p && p->id_nibbles[0] == 3) return {{0xE5}};
            return {text_bytes(gw::kNoSlaveReply)};
        }
        if (r.kind == RequestKind::req_ud2) {
            // Selected 1*******: its meter. Selected 3*******: a frame of meter 1 again.
            return {frame_of(1, "11111111")};
        }
        return {};
    });
    ASSERT_TRUE(rig.start({.type = TScanType::saSecondaryAddress}));
    rig.run();
    const auto slaves = rig.engine.MBus_Slave_List();
    ASSERT_EQ(slaves.size(), 1u);
    EXPECT_EQ(slaves[0].Secondary_Addresss, "11111111");
    EXPECT_EQ(rig.of_kind(2), (std::vector<Notification>{{2, 0x11111111, 1, 2}}));
    // No digit below 2 or 3 was searched: neither the late frame nor the wrong
    // meter's frame was taken for a collision.
    for (const Bytes& f : rig.channel.frames()) {
        const auto r = parse_request(f);
        if (!r || r->kind != RequestKind::selection) continue;
        EXPECT_EQ(selection_pattern(*r)->id_nibbles[1], 0xF);
    }
}

// ---- A meter whose later frame is lost ----------------------------------------------------------------

// The meter is kept with the frames that came, and its line says so with
// the count; the search does not find it again.
TEST(LostFrame, MeterKeptWithTheFramesReadAndReportedSo) {
    for (TScanType type : {TScanType::saPrimaryAddress, TScanType::saSecondaryAddress}) {
        const bool secondary = type == TScanType::saSecondaryAddress;
        SCOPED_TRACE(secondary ? "secondary" : "primary");
        EngineRig rig;
        int reads = 0;
        script_mbus(rig, [&](const ParsedRequest& r) -> std::vector<Bytes> {
            if (r.kind == RequestKind::selection) {
                const auto p = selection_pattern(r);
                return {p && p->id_nibbles[0] == 1 ? Bytes{0xE5} : text_bytes(gw::kNoSlaveReply)};
            }
            if (r.kind != RequestKind::req_ud2 || (!secondary && r.address != 5)) return {};
            // The first frame announces more; the second never comes.
            return ++reads == 1 ? std::vector<Bytes>{frame_of(5, "12345678", kFrameMore)} : std::vector<Bytes>{};
        });
        ASSERT_TRUE(rig.start({.type = type, .range = {4, 6}}));
        rig.run();
        const int value = secondary ? 0x12345678 : 5;
        const int scan_type = secondary ? 2 : 1;
        EXPECT_EQ(rig.of_kind(kNotifyIncomplete), (std::vector<Notification>{{4, value, 1, scan_type}}));
        for (const auto& n : rig.of_kind(2)) EXPECT_NE(n[1], value) << "the meter is reported once";
        const auto slaves = rig.engine.MBus_Slave_List();
        ASSERT_EQ(slaves.size(), 1u);
        EXPECT_EQ(slaves[0].List_Var.size(), 1u);
        EXPECT_EQ(reads, 2);
    }
}

// ---- A secondary search that cannot end by itself ----------------------------------------------

// A converter that acknowledges what no meter answers would make the search
// walk 10^8 identifications: it stops by itself, within two minutes, with
// its reason; one whose every meter is readable stops at 250 meters.
TEST(BoundedSearch, EndsWithinTwoMinutesWithItsReason) {
    struct Case {
        const char* name;
        std::function<std::vector<Bytes>(const ParsedRequest&)> mbus;
        int result;
        size_t meters;
        uint32_t within_ms;
    };
    const auto garbage = [] { return std::vector<Bytes>{hex("12 34")}; };
    const Case cases[] = {
        {"acknowledges_every_selection_read_garbage",
         [&](const ParsedRequest& r) { return r.kind == RequestKind::selection ? std::vector<Bytes>{{0xE5}} : garbage(); },
         kResultUnreadableSelections, 0, 120000},
        {"garbage_to_every_selection",
         [&](const ParsedRequest& r) { return r.kind == RequestKind::selection ? garbage() : std::vector<Bytes>{}; },
         kResultUnreadableSelections, 0, 120000},
        // Acknowledged, but reads never answered: each digit value ends by time-out.
        {"acknowledges_every_selection_reads_unanswered",
         [](const ParsedRequest& r) { return r.kind == RequestKind::selection ? std::vector<Bytes>{{0xE5}} : std::vector<Bytes>{}; },
         kResultOk, 0, 120000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        script_mbus(rig, c.mbus);
        ASSERT_TRUE(rig.start({.type = TScanType::saSecondaryAddress}));
        const uint32_t took = rig.run({}, 10u * 60 * 1000);
        EXPECT_LT(took, c.within_ms);
        EXPECT_EQ(rig.engine.FResult(), c.result);
        EXPECT_EQ(rig.engine.MBus_Slave_List().size(), c.meters);
        EXPECT_EQ(rig.channel.count_text(gw::kDisableAnalyzerMode), 1) << "it ends through the normal ending";
    }

    // Every fully specified identification is a readable meter.
    EngineRig rig;
    script_mbus(rig, [](const ParsedRequest& r) -> std::vector<Bytes> {
        const auto p = selection_pattern(r);
        if (r.kind == RequestKind::selection) {
            const bool full = p && std::find(p->id_nibbles.begin(), p->id_nibbles.end(), 0xF) == p->id_nibbles.end();
            return {full ? Bytes{0xE5} : hex("12 34")};
        }
        return {};
    });
    // The read answers with the identification last selected.
    std::string selected;
    auto inner = rig.channel.responder;
    rig.channel.responder = [&, inner](std::span<const uint8_t> d) -> std::vector<Bytes> {
        const auto r = parse_request(d);
        if (r && r->kind == RequestKind::selection && r->data.size() >= 4) {
            // The identification bytes, least significant first.
            char digits[9];
            std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X", r->data[3], r->data[2], r->data[1], r->data[0]);
            selected = digits;
        }
        if (r && r->kind == RequestKind::req_ud2) return {frame_of(0, selected)};
        return inner(d);
    };
    ASSERT_TRUE(rig.start({.type = TScanType::saSecondaryAddress}));
    rig.run();
    EXPECT_EQ(rig.engine.FResult(), kResultMeterLimit);
    EXPECT_EQ(rig.engine.MBus_Slave_List().size(), kGatewayMeterLimit);
}

// ---- Progress as data -------------------------------------------------------------------------------

TEST(Progress, PrimaryAddressAndSecondaryDigitsWithTheMetersFound) {
    SimRig primary({meter(5)});
    ASSERT_TRUE(primary.start({.range = {3, 6}}));
    std::vector<int> addresses;
    size_t found_at_6 = 0;
    primary.run([&] {
        const ScanProgress p = primary.engine.Progress();
        EXPECT_EQ(p.addresses_total(), 4);
        if (p.running && p.address >= 3 && (addresses.empty() || addresses.back() != p.address))
            addresses.push_back(p.address);
        if (p.address == 6) found_at_6 = p.meters_found;
    });
    EXPECT_EQ(addresses, (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(found_at_6, 1u);
    EXPECT_FALSE(primary.engine.Progress().running);

    SimRig secondary({meter(1, kFrame, "12345678"), meter(2, kFrame, "12345679")});
    ASSERT_TRUE(secondary.start({.type = TScanType::saSecondaryAddress}));
    int deepest = 0;
    size_t found = 0;
    secondary.run([&] {
        const ScanProgress p = secondary.engine.Progress();
        EXPECT_TRUE(p.secondary);
        deepest = std::max(deepest, p.digit());
        found = std::max(found, p.meters_found);
    });
    EXPECT_EQ(deepest, 8) << "the two meters are told apart at the last digit";
    EXPECT_EQ(found, 2u);
}

}  // namespace
