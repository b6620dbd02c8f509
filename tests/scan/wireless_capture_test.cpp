// The wireless capture in virtual time against the simulated radio module:
// the Telit and RadioCrafts set-ups byte for byte, key loading, listening,
// the end with its three attempts, and the failures that end with FResult 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "common/gateway_interface.h"
#include "localisation/text_table.h"
#include "scan/scan_engine.h"
#include "scan/sim_radio_module.h"
#include "scan/wired_frame.h"
#include "scan/wireless_capture.h"

using namespace gatecraft::scan;

namespace {

struct VirtualClock : TickClock {
    uint32_t now = 1000;
    uint32_t tick_ms() override { return now; }
};
struct NoSleep : Sleeper {
    void sleep_ms(uint32_t) override {}
};

// The converter on the configuration channel, answering at once.
class SimChannel : public DatagramChannel {
public:
    explicit SimChannel(SimRadioModule& module) : module_(module) {}
    void set_receiver(DatagramReceiver r) override { receiver_ = std::move(r); }
    bool open(uint16_t port, std::string&) override {
        open_ = true;
        port_ = port;
        return true;
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    bool send(const std::string&, uint16_t port, std::span<const uint8_t> data) override {
        sent.emplace_back(data.begin(), data.end());
        sent_to_port = port;
        for (auto reply : module_.feed(data)) {
            if (edit_reply) edit_reply(reply);
            // A busy site: telegrams heard around the module's reply, all
            // before the capture's next turn.
            deliver_busy();
            if (receiver_) receiver_(reply);
            deliver_busy();
        }
        return true;
    }
    void deliver_busy() {
        if (busy_datagram.empty() || !receiver_) return;
        receiver_(busy_datagram);
        busy_by_command.resize(sent.size());
        ++busy_by_command.back();
    }
    // A telegram heard by the module while it receives.
    void hear(const std::vector<uint8_t>& telegram, uint8_t rssi = 0x40) {
        if (const auto d = module_.forward(telegram, rssi); d && receiver_) receiver_(*d);
    }
    // A datagram arriving on its own (a telegram still in flight).
    void deliver(const std::vector<uint8_t>& datagram) {
        if (receiver_) receiver_(datagram);
    }
    std::vector<std::vector<uint8_t>> sent;
    uint16_t sent_to_port = 0;
    // Busy site: this datagram arrives just before and just after every reply.
    std::vector<uint8_t> busy_datagram;
    std::vector<int> busy_by_command;  // busy datagrams delivered, by command sent
    std::function<void(std::vector<uint8_t>&)> edit_reply;
    uint16_t port_ = 0;

private:
    SimRadioModule& module_;
    DatagramReceiver receiver_;
    bool open_ = false;
};

std::string text(const std::vector<uint8_t>& d) { return {d.begin(), d.end()}; }

struct Rig {
    explicit Rig(TRadioModule m, SimRadioFaults f = {}) : module(m, f), channel(module), engine(clock, sleeper, channel) {
        capture = &attach_wireless_capture(engine);
    }
    bool start(int mode = kModeT, int channel_no = 3) {
        return capture->Start_Scan_Wireless(TSelectHard::shEthernet, "127.0.0.1", 502, mode, channel_no, false,
                                            [this](int i, const TSlave_wMBus& m) { notified.emplace_back(i, m); });
    }
    // Turns until `done` or the capture ends (at most `limit` turns).
    template <class Pred>
    void run_until(Pred done, int limit = 5000) {
        for (int i = 0; i < limit && engine.FInScan() && !done(); ++i) clock.now += engine.step(clock.now);
    }
    void run_to_end() {
        run_until([] { return false; });
    }
    VirtualClock clock;
    NoSleep sleeper;
    SimRadioModule module;
    SimChannel channel;
    TMBusScanDecode engine;
    TWirelessCapture* capture = nullptr;
    std::vector<std::pair<int, TSlave_wMBus>> notified;
};

std::vector<uint8_t> hex(std::string_view s) { return parse_hex_bytes(s).value(); }

// An unencrypted meter (KAM 12345678, version 1, water) and a mode 5 one.
const auto kPlainTelegram = hex("14 44 2D2C 78563412 01 07 7A 01 00 00 00 0413 39300000");

std::vector<std::string> telit_setup(int mode, int channel, bool narrowband) {
    std::vector<std::string> s = {"Orvane_Enable_Configuration_Mode", "Orvane_Type_Radio_Module", "+++", "ATR\r",
                                  "ATS400=" + std::to_string(mode) + "\r", "ATS401=0\r", "ATS402=191\r",
                                  "ATS420=" + std::to_string(channel) + "\r"};
    if (!narrowband) s.push_back("ATS421=0\r");
    for (const char* c : {"ATS422=3\r", "ATS430=5\r", "ATS431=5\r", "ATS440=0\r", "ATS441=0\r"}) s.push_back(c);
    if (!narrowband) s.push_back("ATS442=0\r");
    s.push_back("ATS452=0\r");
    s.push_back("ATS453=0\r");
    if (!narrowband) s.push_back("ATS454=0\r");
    s.push_back("ATO\r");
    return s;
}

TEST(WirelessCapture, TelitSetUpByModeSkipsNarrowBandRegisters) {
    struct Case { int mode; int channel; bool narrowband; };
    for (const Case c : {Case{kModeT, 3, false}, Case{kModeS, 0, false}, Case{kModeC, 8, false},
                         Case{kModeN1, 2, true}, Case{kModeN2, 5, true}}) {
        SCOPED_TRACE(c.mode);
        Rig rig(TRadioModule::rmTelit);
        ASSERT_TRUE(rig.start(c.mode, c.channel));
        rig.run_until([&] { return rig.capture->listening(); });
        ASSERT_TRUE(rig.capture->listening());
        EXPECT_EQ(rig.engine.Step_Scan(), kStepTelitListening);
        EXPECT_TRUE(rig.capture->reception_on());
        std::vector<std::string> sent;
        for (const auto& d : rig.channel.sent) sent.push_back(text(d));
        EXPECT_EQ(sent, telit_setup(c.mode, c.channel, c.narrowband));
        EXPECT_EQ(rig.channel.sent_to_port, 502);
        EXPECT_EQ(rig.channel.port_, 502) << "the local port is the converter's port";
        EXPECT_EQ(rig.module.telit_registers().at(400), c.mode);
    }
}

TEST(WirelessCapture, TelitKeyLoadingWritesAddressAndKeyRegistersThenListensAgain) {
    Rig rig(TRadioModule::rmTelit);
    ASSERT_TRUE(rig.start());
    EXPECT_FALSE(rig.capture->Insert_Wireless_Key(0, {})) << "no meter yet";
    rig.run_until([&] { return rig.capture->listening(); });
    rig.channel.hear(kPlainTelegram);
    ASSERT_EQ(rig.notified.size(), 1u);
    EXPECT_EQ(rig.notified[0].first, 0);
    EXPECT_EQ(rig.notified[0].second.RSSI, -66);
    EXPECT_EQ(rig.notified[0].second.List_Var.size(), 1u);

    WirelessKey key{};
    for (int i = 0; i < 16; ++i) key[static_cast<size_t>(i)] = static_cast<uint8_t>(0xF0 + i);
    const size_t before = rig.channel.sent.size();
    ASSERT_TRUE(rig.capture->Insert_Wireless_Key(0, key));
    EXPECT_FALSE(rig.capture->reception_on() && rig.engine.Step_Scan() == kStepTelitListening);
    rig.run_until([&] { return rig.capture->listening(); });
    std::vector<std::string> sent;
    for (size_t i = before; i < rig.channel.sent.size(); ++i) sent.push_back(text(rig.channel.sent[i]));
    // KAM = 2C2D: low 45, high 44; identification 12345678 LSB first: 78 56 34 12
    std::vector<std::string> expected = {"+++",         "ATS461=45\r",  "ATS462=44\r", "ATS463=120\r",
                                         "ATS464=86\r", "ATS465=52\r",  "ATS466=18\r", "ATS467=1\r",
                                         "ATS468=7\r"};
    for (int i = 0; i < 16; ++i) expected.push_back("ATS" + std::to_string(470 + i) + "=" + std::to_string(240 + i) + "\r");
    expected.push_back("ATS460=5\r");
    expected.push_back("ATO\r");
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(rig.capture->reception_on());
    EXPECT_EQ(rig.module.keys_loaded(), 1u);
    const auto meters = rig.capture->wMBus_Slave_List();
    EXPECT_TRUE(meters[0].Enable_Key);
    EXPECT_EQ(meters[0].Key, key);

    rig.engine.Stop_Scan();
    rig.run_to_end();
    EXPECT_FALSE(rig.engine.FInScan());
    EXPECT_EQ(rig.engine.FResult(), kResultOk);
    EXPECT_EQ(text(rig.channel.sent.back()), "Orvane_Disable_Configuration_Mode");
    EXPECT_FALSE(rig.module.configuration_mode());
}

TEST(WirelessCapture, RadioCraftsSetUpErasesTheKeyTableAndListens) {
    Rig rig(TRadioModule::rmRadioCrafts);
    ASSERT_TRUE(rig.start(kModeC));
    rig.run_until([&] { return rig.capture->listening(); });
    ASSERT_EQ(rig.engine.Step_Scan(), kStepRcListening);
    const auto& s = rig.channel.sent;
    ASSERT_EQ(s.size(), 2u + 5u + 63u * 3u + 1u);
    EXPECT_EQ(s[2], hex("00"));
    EXPECT_EQ(s[3], hex("30"));
    EXPECT_EQ(s[4], hex("4D"));
    EXPECT_EQ(s[5], hex("03 0A 04 00 05 01 12 01 16 17 3A 01 3D 02 37 01"));
    EXPECT_EQ(s[6], hex("FF"));
    for (int entry = 1; entry <= 63; ++entry) {
        const size_t at = 7 + static_cast<size_t>(entry - 1) * 3;
        EXPECT_EQ(s[at], hex("42"));
        EXPECT_EQ(s[at + 1], std::vector<uint8_t>{static_cast<uint8_t>(entry)});
        EXPECT_EQ(s[at + 2], std::vector<uint8_t>(8, 0x00));
    }
    EXPECT_EQ(s.back(), hex("58"));
    EXPECT_EQ(rig.module.radiocrafts_configuration()[0x03], 0x0A) << "mode C";
}

TEST(WirelessCapture, RadioCraftsConfigurationBlockByMode) {
    const std::pair<int, uint8_t> rows[] = {{kModeT, 0x01}, {kModeC, 0x0A}, {kModeN1, 0x11}, {kModeN2, 0x10}, {kModeS, 0x03}};
    for (const auto& [mode, m] : rows) EXPECT_EQ(radiocrafts_configuration_block(mode)[1], m) << mode;
}

TEST(WirelessCapture, RadioCraftsKeyLoadingFillsItsTableEntry) {
    Rig rig(TRadioModule::rmRadioCrafts);
    ASSERT_TRUE(rig.start());
    rig.run_until([&] { return rig.capture->listening(); });
    rig.channel.hear(kPlainTelegram, 0x40);
    ASSERT_EQ(rig.notified.size(), 1u);
    EXPECT_EQ(rig.notified[0].second.RSSI, 33);
    WirelessKey key{};
    key[0] = 0xAA;
    const size_t before = rig.channel.sent.size();
    ASSERT_TRUE(rig.capture->Insert_Wireless_Key(0, key));
    rig.run_until([&] { return rig.capture->listening(); });
    std::vector<std::vector<uint8_t>> sent(rig.channel.sent.begin() + static_cast<ptrdiff_t>(before), rig.channel.sent.end());
    std::vector<uint8_t> key_bytes(key.begin(), key.end());
    const std::vector<std::vector<uint8_t>> expected = {
        hex("00"), hex("42"), hex("01"), hex("78563412 2D2C 01 07"), hex("4B"), hex("01"), key_bytes,
        hex("41"), hex("01"), hex("00 40"), hex("58")};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(rig.module.keys_loaded(), 1u);
    EXPECT_EQ(rig.capture->wMBus_Slave_List()[0].RadioCrafts_Ind_Tab_Decript, 1);
    EXPECT_EQ(rig.capture->Index_RadioCrafts_Position_Used(), 2);
}

// 65 meters heard; keys for all: the table holds 64.
TEST(WirelessCapture, SixtyFifthRadioCraftsKeyIsRefused) {
    Rig rig(TRadioModule::rmRadioCrafts);
    ASSERT_TRUE(rig.start());
    rig.run_until([&] { return rig.capture->listening(); });
    for (int i = 0; i < 65; ++i) {
        auto t = kPlainTelegram;
        t[4] = static_cast<uint8_t>(i);
        rig.channel.hear(t);
    }
    ASSERT_EQ(rig.capture->wMBus_Slave_List().size(), 65u);
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(rig.capture->Insert_Wireless_Key(i, WirelessKey{})) << i;
        rig.run_until([&] { return rig.capture->listening(); });
    }
    EXPECT_FALSE(rig.capture->Insert_Wireless_Key(64, WirelessKey{}));
    EXPECT_FALSE(rig.capture->wMBus_Slave_List()[64].Enable_Key);
    EXPECT_EQ(rig.capture->wMBus_Slave_List()[63].RadioCrafts_Ind_Tab_Decript, 64);
    // a meter that has its entry may get a new key
    EXPECT_TRUE(rig.capture->Insert_Wireless_Key(3, WirelessKey{}));
}

TEST(WirelessCapture, KeyRefusedWhileTheSetUpRuns) {
    for (TRadioModule m : {TRadioModule::rmTelit, TRadioModule::rmRadioCrafts}) {
        Rig rig(m);
        ASSERT_TRUE(rig.start());
        rig.run_until([&] { return rig.capture->listening(); });
        rig.channel.hear(kPlainTelegram);
        ASSERT_TRUE(rig.capture->Insert_Wireless_Key(0, WirelessKey{}));
        // key loading runs: a second key is refused and the meter keeps the first
        WirelessKey other{};
        other[0] = 1;
        EXPECT_FALSE(rig.capture->Insert_Wireless_Key(0, other));
        EXPECT_EQ(rig.capture->wMBus_Slave_List()[0].Key, WirelessKey{});
    }
}

// Every failure ends with FResult 2 and the three attempts at leaving.
TEST(WirelessCapture, FailuresEndWithDeviceAnalyzerNotFound) {
    struct Case { const char* name; TRadioModule module; SimRadioFaults faults; size_t disable_attempts; };
    // faults: silent, module name, command refused, leaving configuration mode ignored
    const Case cases[] = {
        {"silent converter", TRadioModule::rmTelit, {true, "", -1, false}, 3},
        {"unknown module", TRadioModule::rmTelit, {false, "\n\rAMBER\n\r", -1, false}, 1},
        {"Telit refuses ATR", TRadioModule::rmTelit, {false, "", 1, false}, 1},
        {"Telit refuses ATO", TRadioModule::rmTelit, {false, "", 16, false}, 1},
        {"RadioCrafts refuses 4D", TRadioModule::rmRadioCrafts, {false, "", 2, false}, 1},
        {"RadioCrafts refuses an erase", TRadioModule::rmRadioCrafts, {false, "", 20, false}, 1},
        {"converter stays in configuration mode", TRadioModule::rmTelit, {false, "", 1, true}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.module, c.faults);
        ASSERT_TRUE(rig.start());
        rig.run_to_end();
        EXPECT_FALSE(rig.engine.FInScan());
        EXPECT_EQ(rig.engine.FResult(), kResultNoAnalyzer);
        EXPECT_FALSE(rig.capture->reception_on());
        size_t attempts = 0;
        for (const auto& d : rig.channel.sent) attempts += text(d) == "Orvane_Disable_Configuration_Mode";
        EXPECT_EQ(attempts, c.disable_attempts);
        EXPECT_FALSE(rig.channel.is_open());
    }
}

TEST(WirelessCapture, AbortWhileLoadingAKeyEndsTheCapture) {
    Rig rig(TRadioModule::rmTelit);
    ASSERT_TRUE(rig.start());
    rig.run_until([&] { return rig.capture->listening(); });
    rig.channel.hear(kPlainTelegram);
    ASSERT_TRUE(rig.capture->Insert_Wireless_Key(0, WirelessKey{}));
    rig.clock.now += rig.engine.step(rig.clock.now);
    rig.clock.now += rig.engine.step(rig.clock.now);
    EXPECT_EQ(rig.capture->progress().phase, CapturePhase::key_loading);
    rig.engine.Abort_Scan();
    EXPECT_FALSE(rig.capture->Start_Scan_Wireless(TSelectHard::shEthernet, "127.0.0.1", 502, kModeT, 0, false, {}))
        << "a second start while one runs";
    rig.run_to_end();
    EXPECT_FALSE(rig.engine.FInScan());
    EXPECT_EQ(rig.engine.FResult(), kResultOk);
    EXPECT_EQ(text(rig.channel.sent.back()), "Orvane_Disable_Configuration_Mode");
    // ended by the user before the module confirmed: not loaded, and not the module's failure
    EXPECT_EQ(rig.capture->key_load().state, KeyLoadState::interrupted);
    EXPECT_EQ(rig.capture->failure(), CaptureFailure::none);
}

// A telegram the module forwarded just before "+++" arrives after the module's
// "OK\r": it is taken in, and the key loading goes on.
TEST(WirelessCapture, TelegramInFlightIsNotTakenForTheModulesReply) {
    Rig rig(TRadioModule::rmTelit);
    ASSERT_TRUE(rig.start());
    rig.run_until([&] { return rig.capture->listening(); });
    rig.channel.hear(kPlainTelegram);
    ASSERT_TRUE(rig.capture->Insert_Wireless_Key(0, WirelessKey{}));
    rig.clock.now += rig.engine.step(rig.clock.now);  // 200: reception off, "+++" answered "OK\r"
    ASSERT_EQ(rig.engine.Step_Scan(), 201);
    auto in_flight = kPlainTelegram;
    in_flight.insert(in_flight.end(), {0x00, 0x30});
    rig.channel.deliver(in_flight);
    EXPECT_EQ(rig.notified.size(), 2u);
    EXPECT_EQ(rig.notified.back().second.RSSI, -50);
    rig.clock.now += rig.engine.step(rig.clock.now);
    EXPECT_EQ(rig.engine.Step_Scan(), 202);
    rig.run_until([&] { return rig.capture->listening(); });
    EXPECT_TRUE(rig.capture->listening());
    EXPECT_EQ(rig.engine.FResult(), kResultOk);
}

// The datagram the converter forwards for `telegram` (L field first): with the
// module's trailer, the RadioCrafts L field counting its signal byte.
std::vector<uint8_t> forwarded(std::vector<uint8_t> telegram, TRadioModule module) {
    if (module == TRadioModule::rmTelit) {
        telegram.insert(telegram.end(), {0x00, 0x45});
    } else {
        ++telegram[0];
        telegram.push_back(0x45);
    }
    return telegram;
}

// Set-up, one telegram heard, a key loaded for its meter, stop.
void run_session(Rig& rig) {
    ASSERT_TRUE(rig.start());
    rig.run_until([&] { return rig.capture->listening(); });
    ASSERT_TRUE(rig.capture->listening()) << "set-up failed at step " << rig.engine.Step_Scan();
    rig.channel.hear(kPlainTelegram);
    ASSERT_TRUE(rig.capture->Insert_Wireless_Key(0, WirelessKey{}));
    rig.run_until([&] { return rig.capture->listening(); });
    ASSERT_TRUE(rig.capture->listening()) << "key loading failed at step " << rig.engine.Step_Scan();
    rig.engine.Stop_Scan();
    rig.run_to_end();
}

// A busy site: telegrams arrive right before and right after every reply of
// the converter and the module, in every phase (module question, set-up, key
// loading, end), before the capture's next turn reads the reply. The
// exchange is the quiet one, the capture succeeds, and every telegram
// arriving once the module is named is taken in.
TEST(WirelessCapture, TelegramsAroundEveryReplyNeitherReplaceItNorGetLost) {
    struct Case { const char* name; TRadioModule module; uint8_t dump_first_byte; };
    // 0xFE: the 257-byte configuration dump then has a Telit telegram's length (FE + 3)
    const Case cases[] = {{"Telit", TRadioModule::rmTelit, 0x00},
                          {"RadioCrafts", TRadioModule::rmRadioCrafts, 0x00},
                          {"RadioCrafts, dump starting FE", TRadioModule::rmRadioCrafts, 0xFE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = [&c](std::vector<uint8_t>& reply) {
            if (reply.size() == gatecraft::gateway::kRcConfigurationAnswerSize) reply[0] = c.dump_first_byte;
        };
        Rig quiet(c.module);
        quiet.channel.edit_reply = edit;
        run_session(quiet);
        ASSERT_EQ(quiet.engine.FResult(), kResultOk);

        Rig busy(c.module);
        busy.channel.edit_reply = edit;
        busy.channel.busy_datagram = forwarded(kPlainTelegram, c.module);
        run_session(busy);
        EXPECT_EQ(busy.engine.FResult(), kResultOk);
        EXPECT_EQ(busy.channel.sent, quiet.channel.sent);
        EXPECT_EQ(busy.module.keys_loaded(), 1u);
        EXPECT_FALSE(busy.module.configuration_mode());
        // Around the replies to the first two commands the module is not named
        // yet: whose trailer the telegram carries is unknown, it is dropped.
        const auto& by_command = busy.channel.busy_by_command;
        ASSERT_GT(by_command.size(), 2u);
        const int after_naming = std::accumulate(by_command.begin() + 2, by_command.end(), 0);
        EXPECT_EQ(busy.notified.size(), static_cast<size_t>(after_naming) + 1) << "the heard telegram too";
    }
}

// The module decrypts once the key is loaded: the meter shows values.
TEST(WirelessCapture, EncryptedMeterDecodesOnceTheModuleHasItsKey) {
    Rig rig(TRadioModule::rmTelit);
    ASSERT_TRUE(rig.start());
    rig.run_until([&] { return rig.capture->listening(); });
    // mode 5, one block 2F2F 0413 39300000 02FD17 0000 2F2F2F under key 00..0F (IV: header bytes 2-9, 8 x 01)
    const auto encrypted = hex("1E 44 2D2C 78563412 01 07 7A 01 00 10 05 "
                               "864ADC00FFA9147540C518F506B635F8");
    rig.channel.hear(encrypted);
    ASSERT_EQ(rig.notified.size(), 1u);
    EXPECT_TRUE(rig.notified.back().second.Cripted);
    WirelessKey key{};
    for (int i = 0; i < 16; ++i) key[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    ASSERT_TRUE(rig.capture->Insert_Wireless_Key(0, key));
    rig.run_until([&] { return rig.capture->listening(); });
    rig.channel.hear(encrypted);
    ASSERT_EQ(rig.notified.size(), 2u);
    EXPECT_FALSE(rig.notified.back().second.Cripted);
}

}  // namespace

namespace {

// The set-up's progress as data: the module's command count once it is named,
// the commands sent so far, then listening; a key loading counted alike.
TEST(WirelessCapture, ProgressCountsTheSetUpAndTheKeyLoading) {
    struct Case { TRadioModule module; int mode; int total; };
    for (const Case c : {Case{TRadioModule::rmTelit, kModeT, 2 + 17}, Case{TRadioModule::rmTelit, kModeN1, 2 + 14},
                         Case{TRadioModule::rmRadioCrafts, kModeT, 2 + 195}}) {
        SCOPED_TRACE(c.total);
        Rig rig(c.module);
        EXPECT_EQ(rig.capture->progress().phase, CapturePhase::idle);
        ASSERT_TRUE(rig.start(c.mode));
        std::vector<int> seen;
        rig.run_until([&] {
            const CaptureProgress p = rig.capture->progress();
            if (p.phase == CapturePhase::setup && p.total) {
                EXPECT_EQ(p.total, c.total);
                seen.push_back(p.done);
            }
            return rig.capture->listening();
        });
        ASSERT_TRUE(rig.capture->listening());
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.back(), c.total) << "the last command sent is the last of the set-up";
        EXPECT_EQ(static_cast<int>(rig.channel.sent.size()), c.total);
        EXPECT_EQ(rig.capture->progress().phase, CapturePhase::listening);

        rig.channel.hear(kPlainTelegram);
        ASSERT_TRUE(rig.capture->Insert_Wireless_Key(0, WirelessKey{}));
        EXPECT_EQ(rig.capture->key_load().state, KeyLoadState::loading);
        const size_t before = rig.channel.sent.size();
        rig.run_until([&] { return rig.capture->listening(); });
        EXPECT_EQ(rig.capture->key_load().state, KeyLoadState::loaded);
        EXPECT_EQ(rig.capture->key_load().meter, 0);
        const int key_commands = c.module == TRadioModule::rmTelit ? kTelitKeyCommands : kRcKeyCommands;
        EXPECT_EQ(rig.channel.sent.size() - before, static_cast<size_t>(key_commands));
    }
}

TEST(WirelessCapture, ProgressTextForTheWindow) {
    const gatecraft::TextTable english;
    struct Case { CaptureProgress progress; const char* text; };
    const Case cases[] = {
        {{CapturePhase::setup, 1, 0, false}, "Setting up the radio module: 1"},
        {{CapturePhase::setup, 40, 197, false}, "Setting up the radio module: 40 / 197 (20 %)"},
        {{CapturePhase::key_loading, 27, 27, false}, "Loading the key into the radio module: 27 / 27 (100 %)"},
        {{CapturePhase::listening, 0, 0, false}, ""},
        {{CapturePhase::listening, 0, 0, true}, "The meter list is full: telegrams of further meters are not taken in"},
    };
    for (const Case& c : cases) EXPECT_EQ(capture_progress_text(c.progress, english), c.text);
}

// A key the module never confirms: "loaded" is never said, the meters heard
// stay, the failure names the key loading.
TEST(WirelessCapture, KeyNeverConfirmedKeepsTheMetersAndSaysWhy) {
    for (TRadioModule m : {TRadioModule::rmTelit, TRadioModule::rmRadioCrafts}) {
        SimRadioFaults faults;
        // the first module command after the set-up: Telit 17 ("+++"); RadioCrafts 68, after its
        // four single-byte commands, 63 erase commands and the exit
        faults.mute_from_command = m == TRadioModule::rmTelit ? 17 : 68;
        Rig rig(m, faults);
        ASSERT_TRUE(rig.start());
        rig.run_until([&] { return rig.capture->listening(); });
        ASSERT_TRUE(rig.capture->listening());
        rig.channel.hear(kPlainTelegram);
        ASSERT_TRUE(rig.capture->Insert_Wireless_Key(0, WirelessKey{}));
        rig.run_to_end();
        EXPECT_FALSE(rig.engine.FInScan());
        EXPECT_EQ(rig.capture->failure(), CaptureFailure::key_not_confirmed);
        EXPECT_EQ(rig.capture->key_load().state, KeyLoadState::failed);
        EXPECT_EQ(rig.capture->wMBus_Slave_List().size(), 1u);
    }
    // a set-up that fails is the converter's failure, not a key's
    Rig rig(TRadioModule::rmTelit, SimRadioFaults{true, "", -1, false});
    ASSERT_TRUE(rig.start());
    rig.run_to_end();
    EXPECT_EQ(rig.capture->failure(), CaptureFailure::no_analyzer);
    EXPECT_EQ(rig.capture->key_load().state, KeyLoadState::none);
}

// A flood of made-up meters: the list stops at kMostMetersHeard and says so,
// while meters already listed are still updated.
TEST(WirelessCapture, MeterListStopsGrowingAtItsMost) {
    Rig rig(TRadioModule::rmTelit);
    ASSERT_TRUE(rig.start());
    rig.run_until([&] { return rig.capture->listening(); });
    for (uint32_t i = 0; i < kMostMetersHeard + 50; ++i) {
        auto t = kPlainTelegram;
        for (size_t b = 0; b < 4; ++b) t[4 + b] = static_cast<uint8_t>(i >> (8 * b));
        rig.channel.hear(t);
    }
    EXPECT_EQ(rig.capture->wMBus_Slave_List().size(), kMostMetersHeard);
    EXPECT_TRUE(rig.capture->progress().list_full);
    EXPECT_EQ(rig.notified.size(), kMostMetersHeard) << "telegrams left out are not notified";
    auto again = kPlainTelegram;
    for (size_t b = 0; b < 4; ++b) again[4 + b] = 0;
    rig.channel.hear(again, 0x50);
    EXPECT_EQ(rig.notified.size(), kMostMetersHeard + 1);
    EXPECT_EQ(rig.notified.back().first, 0);
    EXPECT_EQ(rig.notified.back().second.RSSI, -82);
}

// The capture's port cannot be bound: said as such, nothing is sent.
TEST(WirelessCapture, PortThatCannotBeOpenedIsNamed) {
    struct RefusingChannel : SimChannel {
        using SimChannel::SimChannel;
        bool open(uint16_t, std::string& error) override {
            error = "The address is protected";
            return false;
        }
    };
    VirtualClock clock;
    NoSleep sleeper;
    SimRadioModule module(TRadioModule::rmTelit);
    RefusingChannel channel(module);
    TMBusScanDecode engine(clock, sleeper, channel);
    TWirelessCapture& capture = attach_wireless_capture(engine);
    EXPECT_FALSE(capture.Start_Scan_Wireless(TSelectHard::shEthernet, "127.0.0.1", 502, kModeT, 0, false, {}));
    EXPECT_FALSE(engine.FInScan());
    EXPECT_EQ(capture.failure(), CaptureFailure::channel);
    EXPECT_EQ(engine.channel_error(), "The address is protected");
    EXPECT_TRUE(channel.sent.empty());
}

}  // namespace
