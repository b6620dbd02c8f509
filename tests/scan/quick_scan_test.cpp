// The quick scan (line timing) against the design's scan on the same
// simulated buses, in virtual time through the worker's own turns: meters at
// random addresses, answering at the earliest and the latest moment the line
// allows, several meters colliding on a selection or sharing an address, a
// meter answering late. Both scans must find the same meters with the same
// records; the quick one must keep to the line's windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "scan/line_timing.h"
#include "scan/mbus_frames.h"
#include "scan_fakes.h"
#include "virtual_bus.h"
#include "virtual_meter.h"

using namespace gatecraft;
using namespace gatecraft::scan;
using namespace gatecraft::scan::testing;

namespace {

// ---- The line's windows, computed by hand ----------------------------------------

TEST(LineTiming, WindowsAtTheUsualRates) {
    // 2400 baud: a bit 416.67 us; 5 characters 55 bits = 22916.7 us; 330 bits
    // 137500 us + 50 ms; 2 characters 9166.7 us. 22917 + 187500 + 9167 =
    // 219584 us -> 220 ms + 8 ms allowance.
    // 9600 baud: 5730 + 84375 + 2292 = 92397 us -> 93 ms + 8.
    // Selection (17 characters) at 2400: 77917 + 187500 + 9167 = 274584 -> 275 + 8.
    // 300 baud: 183334 + 1150000 + 73334 = 1406668 -> 1407 + 8.
    struct Case { int baud; size_t bytes; int64_t frame_us, earliest_us, latest_us; int add, quick_ms; };
    for (const Case c : {Case{2400, 5, 22917, 4584, 187500, 0, 228}, Case{9600, 5, 5730, 1146, 84375, 0, 101},
                         Case{2400, 17, 77917, 4584, 187500, 0, 283}, Case{2400, 5, 22917, 4584, 187500, 10000, 10228},
                         Case{300, 5, 183334, 36667, 1150000, 0, 1415}}) {
        EXPECT_EQ(frame_time_us(c.bytes, c.baud), c.frame_us) << c.baud;
        EXPECT_EQ(earliest_answer_us(c.baud), c.earliest_us) << c.baud;
        EXPECT_EQ(latest_answer_us(c.baud), c.latest_us) << c.baud;
        EXPECT_EQ(quick_answer_timeout(c.bytes, c.baud, c.add), c.quick_ms) << c.baud << " " << c.bytes;
    }
}

// ---- A bus in virtual time ----------------------------------------------------------

Bytes live_frame(const char* name) {
    return sim::read_hex_frame_file(std::string(GATECRAFT_TEST_DATA) + "/live/" + name);
}

sim::VirtualMeter meter_at(int address, std::string id, std::vector<Bytes> frames,
                           std::optional<sim::ResponseDelay> delay = std::nullopt) {
    auto m = sim::make_virtual_meter(static_cast<uint8_t>(address), std::move(frames), std::move(id));
    m.response_delay = delay;
    return m;
}

struct ScanOutcome {
    std::vector<TSlave_MBus> slaves;
    std::vector<Notification> found;  // kind 2 with found 1, and the end
    double ms = 0;
};

// The engine on a virtual bus, turned by the worker's own loop.
struct BusRig {
    sim::VirtualBus bus;
    TMBusScanDecode engine{bus, bus, bus};
    std::vector<Notification> notes;

    BusRig(std::vector<sim::VirtualMeter> meters, sim::BusTiming timing)
        : bus(sim::SimConverter(std::move(meters), {}, timing)) {}

    ScanOutcome run(const ScanSettings& s, bool quick, const std::function<void()>& each_turn = {}) {
        EXPECT_TRUE(engine.Set_Quick_Scan(quick));
        EXPECT_TRUE(engine.Start_Scan(s.type, TSelectHard::shEthernet, "127.0.0.2", s.baud, s.parity, s.app_reset,
                                      s.snd_nke, s.cut_after, s.fix_c, s.fix_c_value, s.remote, s.app_reset_byte,
                                      [this](int k, int v, int f, int t) { notes.push_back({k, v, f, t}); }, s.range));
        engine.Event_Run().set();
        const std::atomic<bool> quit{false};
        const int64_t begin = bus.now_us();
        while (engine.FInScan()) {
            if (each_turn) each_turn();
            engine.run_turn(quit);
            if (bus.now_us() - begin > int64_t{4} * 3600 * 1000000) {
                ADD_FAILURE() << "scan did not end, step " << engine.Step_Scan();
                break;
            }
        }
        ScanOutcome out;
        out.slaves = engine.MBus_Slave_List();
        for (const auto& n : notes)
            if ((n[0] == kNotifyDevice && n[2] == 1) || n[0] == kNotifyEnd) out.found.push_back(n);
        out.ms = (bus.now_us() - begin) / 1000.0;
        return out;
    }

    // The M-Bus frames sent, with their times in ms from the first.
    std::vector<std::pair<double, ParsedRequest>> frames() const {
        std::vector<std::pair<double, ParsedRequest>> out;
        for (const auto& s : bus.sent)
            if (auto r = parse_request(s.bytes)) out.push_back({s.at_us / 1000.0, *r});
        return out;
    }
};

void expect_same_slaves(const std::vector<TSlave_MBus>& a, const std::vector<TSlave_MBus>& b, const std::string& bus) {
    ASSERT_EQ(a.size(), b.size()) << bus;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Primary_Addresss, b[i].Primary_Addresss) << bus;
        EXPECT_EQ(a[i].Secondary_Addresss, b[i].Secondary_Addresss) << bus;
        EXPECT_EQ(a[i].Manufacture, b[i].Manufacture) << bus;
        EXPECT_EQ(a[i].Medium, b[i].Medium) << bus;
        ASSERT_EQ(a[i].List_Var.size(), b[i].List_Var.size()) << bus << " meter " << a[i].Secondary_Addresss;
        for (size_t k = 0; k < a[i].List_Var.size(); ++k) {
            EXPECT_EQ(a[i].List_Var[k].DIF, b[i].List_Var[k].DIF) << bus;
            EXPECT_EQ(a[i].List_Var[k].VIF, b[i].List_Var[k].VIF) << bus;
            EXPECT_EQ(a[i].List_Var[k].totdati, b[i].List_Var[k].totdati) << bus;
            EXPECT_EQ(a[i].List_Var[k].ValueStr, b[i].List_Var[k].ValueStr) << bus;
        }
    }
}

// Six meters of three kinds (one serving two frames) at addresses drawn from
// `seed`, with identifications that share their leading digits in pairs.
std::vector<sim::VirtualMeter> random_bus(uint32_t seed, std::optional<sim::ResponseDelay> delay) {
    std::mt19937 random(seed);
    std::set<int> addresses;
    while (addresses.size() < 6) addresses.insert(std::uniform_int_distribution<int>(0, 250)(random));
    const std::vector<std::vector<Bytes>> kinds = {{live_frame("heat_meter.hex")},
                                                   {live_frame("water_meter.hex")},
                                                   {hex(kFrameMore), hex(kFrame)},
                                                   {live_frame("electricity_meter.hex")}};
    const char* ids[] = {"22334450", "22334451", "22334460", "31000007", "70000001", "70000002"};
    std::vector<sim::VirtualMeter> meters;
    int i = 0;
    for (int address : addresses) {
        meters.push_back(meter_at(address, ids[i], kinds[static_cast<size_t>(i) % kinds.size()], delay));
        ++i;
    }
    return meters;
}

using Kind = sim::ResponseDelay::Kind;

struct BusCase {
    const char* name;
    std::vector<sim::VirtualMeter> meters;
    sim::BusTiming timing;
    ScanSettings settings;
};

std::vector<BusCase> bus_cases() {
    const sim::BusTiming random_delays{{Kind::random}, 7};
    ScanSettings secondary;
    secondary.type = TScanType::saSecondaryAddress;
    ScanSettings options;
    options.app_reset = true;
    options.snd_nke = true;
    options.cut_after = 1;
    options.fix_c = true;
    ScanSettings fast_line;
    fast_line.baud = 9600;
    ScanSettings secondary_options = secondary;
    secondary_options.snd_nke = true;
    secondary_options.app_reset = true;
    secondary_options.app_reset_byte = 0;
    // Three meters that a wildcard on the first digit selects at once, two
    // sharing seven digits, answering at both ends of the window.
    std::vector<sim::VirtualMeter> colliding = {
        meter_at(0, "41000000", {hex(kFrame)}, sim::ResponseDelay{Kind::earliest}),
        meter_at(0, "41000001", {hex(kFrameMore), hex(kFrame)}, sim::ResponseDelay{Kind::latest}),
        meter_at(0, "41500000", {live_frame("heat_meter.hex")}, sim::ResponseDelay{Kind::latest}),
        meter_at(0, "90000000", {live_frame("water_meter.hex")}, sim::ResponseDelay{Kind::earliest})};
    return {
        {"random addresses, random delays", random_bus(1, std::nullopt), random_delays, {}},
        {"random addresses, earliest answers", random_bus(2, sim::ResponseDelay{Kind::earliest}), {}, {}},
        {"random addresses, latest answers", random_bus(3, sim::ResponseDelay{Kind::latest}), {}, {}},
        {"reset, SND_NKE, one frame, fixed C", random_bus(4, std::nullopt), random_delays, options},
        {"9600 baud", random_bus(5, std::nullopt), random_delays, fast_line},
        {"secondary, random delays", random_bus(6, std::nullopt), random_delays, secondary},
        {"secondary, collisions at both ends of the window", colliding, {}, secondary},
        {"secondary with SND_NKE and reset", colliding, random_delays, secondary_options},
    };
}

TEST(QuickScan, FindsWhatTheDesignsScanFindsOnTheSameBus) {
    for (const BusCase& c : bus_cases()) {
        BusRig design(c.meters, c.timing);
        BusRig quick(c.meters, c.timing);
        const ScanOutcome d = design.run(c.settings, false);
        const ScanOutcome q = quick.run(c.settings, true);
        EXPECT_EQ(design.engine.FResult(), kResultOk) << c.name;
        EXPECT_EQ(quick.engine.FResult(), kResultOk) << c.name;
        EXPECT_FALSE(d.slaves.empty()) << c.name;
        expect_same_slaves(d.slaves, q.slaves, c.name);
        EXPECT_EQ(d.found, q.found) << c.name;
        EXPECT_LT(q.ms * 2, d.ms) << c.name << ": quick " << q.ms << " ms, design's " << d.ms << " ms";
    }
}

// Probes go out back to back: an absent address costs its window and not a
// turn more, and an acknowledged probe is read at once.
TEST(QuickScan, ProbesKeepToTheWindowAndReadAtOnce) {
    BusRig rig({meter_at(3, "00000003", {hex(kFrame)}, sim::ResponseDelay{Kind::latest})}, {});
    ScanSettings s;
    s.range = {0, 5};
    rig.run(s, true);
    const auto frames = rig.frames();
    std::vector<std::pair<double, ParsedRequest>> probes, reads;
    for (const auto& f : frames) {
        if (f.second.kind == RequestKind::snd_nke && f.second.address != kAddressBroadcast) probes.push_back(f);
        if (f.second.kind == RequestKind::req_ud2) reads.push_back(f);
    }
    ASSERT_EQ(probes.size(), 6u);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].second.address, 3);
    const double window_ms = quick_answer_timeout(5, 2400, 0);
    for (size_t i = 1; i < 3; ++i)  // 0, 1, 2 are absent: the next probe follows the time-out's tick
        EXPECT_NEAR(probes[i].first - probes[i - 1].first, window_ms + 1, 1.0) << i;
    // Address 3 answers at the window's end: 22.9 + 187.5 + 4.6 ms after its probe.
    const double answered = probes[3].first + 215.0;
    EXPECT_NEAR(reads[0].first, answered, 1.5);
    EXPECT_EQ(rig.engine.MBus_Slave_List().size(), 1u);
}

// Two meters at one primary address garble the probe: the address is read
// as the design reads it (its pause before the request), and, as in the
// design's scan, their garbled data answer finds nobody.
TEST(QuickScan, CollisionOnAProbeIsReadWithTheDesignsTiming) {
    const std::vector<sim::VirtualMeter> meters = {meter_at(7, "00000001", {hex(kFrame)}),
                                                   meter_at(7, "00000002", {hex(kFrame)}),
                                                   meter_at(9, "00000009", {hex(kFrame)})};
    ScanSettings s;
    s.range = {6, 10};
    BusRig design(meters, {});
    BusRig quick(meters, {});
    const ScanOutcome d = design.run(s, false);
    const ScanOutcome q = quick.run(s, true);
    expect_same_slaves(d.slaves, q.slaves, "two meters at address 7");
    EXPECT_EQ(q.found, (std::vector<Notification>{{2, 9, 1, 1}, {3, 0, 0, 1}}));

    const auto frames = quick.frames();
    const auto probe = std::find_if(frames.begin(), frames.end(), [](const auto& f) {
        return f.second.kind == RequestKind::snd_nke && f.second.address == 7;
    });
    const auto read = std::find_if(frames.begin(), frames.end(), [](const auto& f) {
        return f.second.kind == RequestKind::req_ud2 && f.second.address == 7;
    });
    ASSERT_NE(probe, frames.end());
    ASSERT_NE(read, frames.end());
    EXPECT_GE(read->first - probe->first, kPrimaryWaitMs);
}

// A meter that answers after the window is, for the quick scan, a meter that
// did not answer (as the design's scan takes an answer after its time-out);
// its late acknowledge must not cost the next meter its reading.
TEST(QuickScan, LateAnswerCountsAsNoneAndDoesNotSpoilTheNextMeter) {
    const std::vector<sim::VirtualMeter> meters = {meter_at(4, "00000004", {hex(kFrame)}, sim::ResponseDelay{Kind::late}),
                                                   meter_at(5, "00000005", {live_frame("heat_meter.hex")})};
    ScanSettings s;
    s.range = {3, 8};
    BusRig quick(meters, {});
    const ScanOutcome q = quick.run(s, true);
    EXPECT_EQ(q.found, (std::vector<Notification>{{2, 5, 1, 1}, {3, 0, 0, 1}}));
    ASSERT_EQ(q.slaves.size(), 1u);
    EXPECT_EQ(q.slaves[0].Secondary_Addresss, "05");

    // The design's time-outs are long enough for it.
    BusRig design(meters, {});
    EXPECT_EQ(design.run(s, false).slaves.size(), 2u);
}

// The remote scan's extra time-out still applies to every window.
TEST(QuickScan, RemoteScanWidensEveryWindow) {
    BusRig rig({}, {});
    ScanSettings s;
    s.range = {0, 1};
    s.remote = true;
    rig.run(s, true);
    std::vector<double> probes;
    for (const auto& f : rig.frames())
        if (f.second.kind == RequestKind::snd_nke && f.second.address != kAddressBroadcast) probes.push_back(f.first);
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_NEAR(probes[1] - probes[0], quick_answer_timeout(5, 2400, kRemoteTimeoutMs) + 1, 1.0);
}

// Stop ends the quick scan at the next address with the final notification;
// the setting cannot change under a running scan.
TEST(QuickScan, StopAndSettingWhileScanning) {
    BusRig rig({meter_at(1, "00000001", {hex(kFrame)})}, {});
    int turns = 0;
    const ScanOutcome q = rig.run({}, true, [&] {
        if (++turns == 30) {
            EXPECT_FALSE(rig.engine.Set_Quick_Scan(false));
            rig.engine.Stop_Scan();
        }
    });
    EXPECT_EQ(q.found.back(), (Notification{3, 0, 0, 1}));
    EXPECT_LT(rig.notes.size(), 20u);
    EXPECT_TRUE(rig.engine.Quick_Scan());
}

}  // namespace
