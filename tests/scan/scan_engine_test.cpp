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
    EXPECT_EQ(rig.of_kind(2).size(), 5u);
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

}  // namespace
