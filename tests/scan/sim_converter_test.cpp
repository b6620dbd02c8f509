// The simulated converter and its virtual meters: the replies the engine
// relies on, frames served in turn, selection with wildcards, collisions,
// the --meter form and the faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/error.h"
#include "common/gateway_interface.h"
#include "scan/mbus_frames.h"
#include "scan_fakes.h"
#include "../support/temp_folder.h"
#include "virtual_meter.h"

using namespace gatecraft;
using namespace gatecraft::scan::testing;
namespace gw = gatecraft::gateway;

namespace {

// Wraps handle() so each check reads as one exchange. An empty optional means the converter stayed
// silent, so EXPECT_FALSE on the result asserts that nothing was sent back.
std::optional<Bytes> ask(sim::SimConverter& c, const Bytes& d) { return c.handle(d); }
std::optional<Bytes> ask(sim::SimConverter& c, std::string_view text) { return c.handle(text_bytes(text)); }

// Builds a converter already in analyzer mode and throws the enable reply away. That reply still
// counts as the converter's first answer, which the drop_every and garble_every cases below depend
// on.
sim::SimConverter analyzer(std::vector<sim::VirtualMeter> meters, sim::ConverterFaults faults = {}) {
    sim::SimConverter c(std::move(meters), faults);
    c.handle(text_bytes(gw::kEnableAnalyzerMode));
    return c;
}

// Until the enable command arrives, meter frames get no reply at all. The set-line command, given
// here as raw bytes, answers Done! and sets 9600 baud with parity byte 1. After the disable
// command, frames are ignored again.
TEST(SimConverter, ControlCommandsAndTheirReplies) {
    sim::SimConverter c({sim::make_virtual_meter(1, {hex(kFrame)})});
    EXPECT_FALSE(ask(c, hex("10 7B 01 7C 16"))) << "outside analyzer mode the line is not the PC's";
    EXPECT_EQ(ask(c, gw::kEnableAnalyzerMode), text_bytes("\n\rAnalyzer_Mode Enabled!\n\r"));
    EXPECT_EQ(ask(c, hex("4F 72 76 61 6E 65 5F 53 5F 4D 3A 00 00 25 80 2C 01")), text_bytes("\n\rDone!"));
    EXPECT_EQ(c.baudrate(), 9600);
    EXPECT_EQ(c.parity_byte(), 1);
    EXPECT_TRUE(ask(c, hex("10 7B 01 7C 16")));
    EXPECT_EQ(ask(c, gw::kDisableAnalyzerMode), text_bytes("\n\rAnalyzer_Mode Disabled!\n\r"));
    EXPECT_FALSE(ask(c, hex("10 7B 01 7C 16")));
    // A text command the converter does not know gets no answer either.
    EXPECT_FALSE(ask(c, "Orvane_Something_Else"));
}

// The meter sits at primary address 9 and was given the identification 00001234. SND_NKE to 9 is
// acknowledged with the single byte E5. SND_NKE to the broadcast address FF and REQ_UD2 to the
// empty address 8 both stay unanswered.
TEST(SimConverter, MeterAnswersWithItsAddressAndIdentification) {
    auto c = analyzer({sim::make_virtual_meter(9, {hex(kFrame)}, "00001234")});
    EXPECT_EQ(ask(c, hex("10 40 09 49 16")), hex("E5"));
    EXPECT_FALSE(ask(c, hex("10 40 FF 3F 16"))) << "nobody answers the broadcast";
    EXPECT_FALSE(ask(c, hex("10 7B 08 83 16"))) << "no meter at 8";
    // A field 09, identification 34 12 00 00, the checksum summed again by hand.
    EXPECT_EQ(ask(c, hex("10 7B 09 84 16")),
              hex("68 15 15 68 08 09 72 34 12 00 00 2D 2C 01 07 00 00 00 00 0C 13 78 56 34 12 5D 16"));
}

TEST(SimConverter, FramesServedInTurnAsTheFrameCountBitToggles) {
    // Frame 1 announces more, frame 2 does not: 7B gives 1, 5B gives 2, 7B
    // starts again at 1; a repeated bit repeats the frame.
    auto m = sim::make_virtual_meter(1, {hex(kFrameMore), hex(kFrame)});
    // The converter is built from a copy of m, so m.frames can stand for the expected replies.
    auto c = analyzer({m});
    const Bytes f7B = hex("10 7B 01 7C 16"), f5B = hex("10 5B 01 5C 16");
    EXPECT_EQ(ask(c, f7B), m.frames[0]);
    // A second 7B carries the same frame-count bit as the first, so frame 0 is served again
    // instead of moving on.
    EXPECT_EQ(ask(c, f7B), m.frames[0]);
    EXPECT_EQ(ask(c, f5B), m.frames[1]);
    // After the last frame the meter starts over: 7B following 5B gives frame 0 once more.
    EXPECT_EQ(ask(c, f7B), m.frames[0]);
    EXPECT_EQ(ask(c, f5B), m.frames[1]);
    ask(c, hex("10 40 01 41 16"));  // SND_NKE starts the meter over
    // After the reset, the first request gets frame 0 even though it carries the 5B bit that would
    // otherwise have moved on to frame 1.
    EXPECT_EQ(ask(c, f5B), m.frames[0]);
}

// Both meters sit at primary address 0 and their identifications differ only in the last digit.
// The digit array gives one value per identification digit, and -1 in a slot matches any digit
// there.
TEST(SimConverter, SelectionWithWildcardsNoSlaveAndCollision) {
    auto c = analyzer({sim::make_virtual_meter(0, {hex(kFrame)}, "12345670"),
                       sim::make_virtual_meter(0, {hex(kFrame)}, "12345671")});
    const auto select = [&](std::array<int, 8> d) { return ask(c, scan::build_secondary_selection(0x73, d)); };
    // No identification starts with 9, so the converter itself answers NO_SLAVE.
    EXPECT_EQ(select({9, -1, -1, -1, -1, -1, -1, -1}), text_bytes("NO_SLAVE\n\r"));
    // A leading 1 with every other digit open matches both meters. The reply is neither a clean E5
    // nor NO_SLAVE, because the two acknowledgements overlap on the line.
    const auto both = select({1, -1, -1, -1, -1, -1, -1, -1});
    ASSERT_TRUE(both);
    EXPECT_NE(*both, hex("E5"));
    EXPECT_NE(*both, text_bytes("NO_SLAVE\n\r"));
    // All eight digits given, ending in 1, select exactly one meter. Reading at FD then returns
    // that meter's frame, and the test checks its identification.
    EXPECT_EQ(select({1, 2, 3, 4, 5, 6, 7, 1}), hex("E5"));
    const auto answer = ask(c, hex("10 7B FD 78 16"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(scan::slave_from_long_frame(*answer).Secondary_Addresss, "12345671");
    select({1, 2, 3, 4, 5, 6, 7, -1});
    // Leaving the last digit open selects both meters again, so the read returns two frames laid
    // over each other. A non-empty result from check_long_frame marks a frame that does not check
    // out, as in the garble case below.
    EXPECT_TRUE(scan::check_long_frame(*ask(c, hex("10 7B FD 78 16"))).size() > 0) << "two meters answer at once";
}

TEST(SimConverter, Faults) {
    auto m = sim::make_virtual_meter(1, {hex(kFrame)});
    const Bytes req = hex("10 7B 01 7C 16");
    {
        // A silent converter drops everything, including its own analyzer-mode replies.
        auto c = analyzer({m}, {.silent = true});
        EXPECT_FALSE(ask(c, req));
        EXPECT_FALSE(ask(c, gw::kDisableAnalyzerMode));
    }
    {
        auto c = analyzer({m}, {.drop_every = 2});  // the enable reply was answer 1
        // Answers are counted from the enable reply, which was answer 1. The first request is
        // answer 2 and is dropped, the next is answered, and the third is dropped again.
        EXPECT_FALSE(ask(c, req));
        EXPECT_TRUE(ask(c, req));
        EXPECT_FALSE(ask(c, req));
    }
    {
        // The first request is answer 2, so it is garbled. It keeps the frame's length but fails
        // the frame check, and the following answer comes through intact.
        auto c = analyzer({m}, {.garble_every = 2});
        const auto garbled = ask(c, req);
        ASSERT_TRUE(garbled);
        EXPECT_EQ(garbled->size(), m.frames[0].size());
        EXPECT_FALSE(scan::check_long_frame(*garbled).empty());
        EXPECT_EQ(ask(c, req), m.frames[0]);
    }
}

TEST(VirtualMeterSpec, ReadsAddressFilesAndIdentification) {
    gatecraft::testing::TempFolder dir;
    {
        std::ofstream(dir.path() / "a.hex") << kFrameMore << "\n";
        std::ofstream(dir.path() / "b.hex") << kFrame;
        std::ofstream(dir.path() / "bad.hex") << "68 15 15 68 zz";
        std::ofstream(dir.path() / "short.hex") << "68 03 03 68 08 01 72 7B 16";
    }
    // The option has the form address:file,file@identification, and the file names are looked up
    // in the folder passed in. The manufacturer and medium are read from the frames themselves.
    // The per-frame "more follows" flags come out true for a.hex and false for b.hex.
    const auto m = sim::parse_meter_option("17:a.hex,b.hex@87654321", dir.path());
    EXPECT_EQ(m.primary_address, 17);
    ASSERT_EQ(m.frames.size(), 2u);
    EXPECT_EQ(m.identification_digits(), "87654321");
    EXPECT_EQ(m.manufacturer, 0x2C2D);
    EXPECT_EQ(m.medium, 7);
    EXPECT_EQ(m.announces_more, (std::vector<bool>{true, false}));
    // With no @ part, the identification is the one b.hex carries.
    EXPECT_EQ(sim::parse_meter_option("0:b.hex", dir.path()).identification_digits(), "12345678");

    // The bad options cover: a missing colon, address 251, a non-numeric or empty address, no
    // files, a file that does not exist, non-hex content, a frame too short to be valid, and an
    // identification with a letter, nine digits or none at all.
    for (const char* bad : {"17", "251:b.hex", "x:b.hex", ":b.hex", "1:", "1:missing.hex", "1:bad.hex",
                            "1:short.hex", "1:b.hex@12x", "1:b.hex@123456789", "1:b.hex@"}) {
        try {
            sim::parse_meter_option(bad, dir.path());
            ADD_FAILURE() << bad << " accepted";
        } catch (const gatecraft::Error& e) {
            // Each refusal has to quote the option text that caused it, so a user can find the
            // mistake in a long command line.
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

}  // namespace

namespace {

using Kind = sim::ResponseDelay::Kind;

// A converter in analyzer mode at `baud` on a timed line.
sim::SimConverter timed_analyzer(std::vector<sim::VirtualMeter> meters, int baud, sim::BusTiming timing = {}) {
    // The set-line command switches the line to the chosen baud with parity byte 1. Every timed
    // answer is then worked out at that speed.
    sim::SimConverter c(std::move(meters), {}, timing);
    c.handle(text_bytes(gw::kEnableAnalyzerMode));
    c.handle(scan::build_set_line(baud, 1));
    return c;
}

// The meter's own response_delay, if given, overrides the bus default. Passing nullopt leaves the
// meter to use whatever the BusTiming default is.
sim::VirtualMeter delayed(int address, std::optional<sim::ResponseDelay> delay, const char* id = "00000001",
                          const char* frame = kFrame) {
    auto m = sim::make_virtual_meter(static_cast<uint8_t>(address), {hex(frame)}, id);
    m.response_delay = delay;
    return m;
}

// Times written by hand: at 2400 baud a character is 4583.3 us, a SND_NKE or
// REQ_UD2 (5 characters) 22916.7 us, the selection (17) 77916.7 us; 330 bits
// are 137500 us, and the window ends 50 ms later; 9600 baud is four times faster.
TEST(SimConverterTiming, AnswersTakeTheLinesTime) {
    // after_us is the expected time of the reply and also the expected busy time. For "nobody" it
    // is the end of the listening window.
    struct Case {
        const char* name;
        std::vector<sim::VirtualMeter> meters;
        int baud;
        Bytes request;
        bool answered;
        int64_t after_us;
    };
    const Bytes snd_nke_1 = scan::build_snd_nke(1);
    // The sums follow the rule in the comment above, each part rounded up to whole microseconds.
    // The SND_NKE takes 22917, the E5 answer 4584, and the earliest delay is one character, 4584.
    // The latest delay is 137500 + 50000 = 187500 and "late" is 100000 past that. At 9600 baud: 5
    // × 1145.8 rounds up to 5730, 34375 + 50000 = 84375, and one character is 1146.
    const Case cases[] = {
        {"earliest", {delayed(1, sim::ResponseDelay{Kind::earliest})}, 2400, snd_nke_1, true, 22917 + 4584 + 4584},
        {"latest", {delayed(1, sim::ResponseDelay{Kind::latest})}, 2400, snd_nke_1, true, 22917 + 187500 + 4584},
        {"late", {delayed(1, sim::ResponseDelay{Kind::late})}, 2400, snd_nke_1, true, 22917 + 287500 + 4584},
        {"fixed 12.5 ms", {delayed(1, sim::ResponseDelay{Kind::fixed, 12500})}, 2400, snd_nke_1, true,
         22917 + 12500 + 4584},
        {"9600 latest", {delayed(1, sim::ResponseDelay{Kind::latest})}, 9600, snd_nke_1, true, 5730 + 84375 + 1146},
        {"nobody: the whole window", {}, 2400, snd_nke_1, false, 22917 + 187500},
        // Two meters at one address: the later answer's end and a broken character.
        {"collision", {delayed(1, sim::ResponseDelay{Kind::earliest}), delayed(1, sim::ResponseDelay{Kind::latest})},
         2400, snd_nke_1, true, 22917 + 187500 + 4584 + 4584},
        // A 27-byte answer: 123750 us.
        {"data answer", {delayed(1, sim::ResponseDelay{Kind::earliest})}, 2400, hex("10 7B 01 7C 16"), true,
         22917 + 4584 + 123750},
    };
    // Each case gets a fresh converter, so no frame-count bit or selection carries over from the
    // case before.
    for (const Case& c : cases) {
        auto conv = timed_analyzer(c.meters, c.baud);
        const sim::TimedAnswer a = conv.handle_timed(c.request);
        EXPECT_EQ(a.reply.has_value(), c.answered) << c.name;
        EXPECT_EQ(a.reply_after_us, c.after_us) << c.name;
        EXPECT_EQ(a.busy_us, c.after_us) << c.name;
    }
    // The converter's own words take no line time; "NO_SLAVE" comes when the window is over.
    auto conv = timed_analyzer({}, 2400);
    // The disable command is the converter's own reply, so it returns at once and takes no line
    // time.
    EXPECT_EQ(conv.handle_timed(text_bytes(gw::kDisableAnalyzerMode)).reply_after_us, 0);
    // The disable command just above left analyzer mode, so it must be switched back on before the
    // selection is sent.
    conv.handle(text_bytes(gw::kEnableAnalyzerMode));
    const auto no_slave = conv.handle_timed(scan::build_secondary_selection(0x73, {1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(no_slave.reply, text_bytes("NO_SLAVE\n\r"));
    // The 17-character selection takes 77917 us. NO_SLAVE only comes once the whole 187500 us
    // window has passed with no answer.
    EXPECT_EQ(no_slave.reply_after_us, 77917 + 187500);
}

// A 100-byte answer at 2400 baud: 1100 bits, at least 458 ms on the line.
TEST(SimConverterTiming, HundredByteAnswerAt2400) {
    // A 19-byte head, then 13 records of 6 bytes, then the idle filler and the two closing bytes
    // make 100 bytes. The 00 before 16 holds the checksum's place, and fix_long_frame_checksum
    // sets it.
    Bytes frame = hex("68 5E 5E 68 08 05 72 78 56 34 12 2D 2C 01 07 00 00 00 00");
    for (int i = 0; i < 13; ++i)
        for (uint8_t b : {0x0C, 0x13, 0x78, 0x56, 0x34, 0x12}) frame.push_back(b);
    frame.push_back(0x2F);  // an idle filler makes 79 record bytes
    frame.push_back(0x00);
    frame.push_back(0x16);
    scan::fix_long_frame_checksum(frame);
    ASSERT_EQ(frame.size(), 100u);
    auto conv = timed_analyzer({sim::make_virtual_meter(5, {frame})}, 2400);
    const auto a = conv.handle_timed(hex("10 7B 05 80 16"));
    ASSERT_TRUE(a.reply);
    EXPECT_EQ(a.reply->size(), 100u);
    // 100 bytes × 11 bits = 1100 bits. At 2400 baud that is 458333.3 us, so the reply cannot
    // arrive before 458334.
    EXPECT_GE(a.reply_after_us, 458334);
}

// Random delays lie within the window and repeat with their seed.
TEST(SimConverterTiming, RandomDelaysSeeded) {
    // Each call builds a fresh converter seeded with seed, and the meter takes its delay from the
    // bus default. Subtracting the SND_NKE time (22917) and the E5 time (4584) leaves only the
    // random delay.
    const auto delays = [](uint32_t seed) {
        auto conv = timed_analyzer({delayed(1, std::nullopt)}, 2400, {{Kind::random}, seed});
        std::vector<int64_t> out;
        for (int i = 0; i < 50; ++i) out.push_back(conv.handle_timed(scan::build_snd_nke(1)).reply_after_us - 22917 - 4584);
        return out;
    };
    const auto a = delays(11);
    EXPECT_EQ(a, delays(11));
    EXPECT_NE(a, delays(12));
    for (int64_t d : a) {
        // These bounds are the earliest delay (one character) and the latest (the 330 bits plus 50
        // ms).
        EXPECT_GE(d, 4584);
        EXPECT_LE(d, 187500);
    }
    // A spread of more than 100 ms over 50 draws shows the delays really vary and do not collapse
    // to one value.
    EXPECT_GT(*std::max_element(a.begin(), a.end()) - *std::min_element(a.begin(), a.end()), 100000);
}

TEST(SimConverterTiming, DelayOptions) {
    gatecraft::testing::TempFolder dir;
    // The file name contains a '+' on purpose, to test that the delay suffix is told apart from
    // the name.
    std::ofstream(dir.path() / "a+b.hex") << kFrame;
    // A +late suffix may follow the identification.
    EXPECT_EQ(sim::parse_meter_option("3:a+b.hex@00000003+late", dir.path()).response_delay->kind, Kind::late);
    // A number after '+' is taken in milliseconds: 12.5 becomes 12500 us.
    EXPECT_EQ(sim::parse_meter_option("3:a+b.hex+12.5", dir.path()).response_delay->fixed_us, 12500);
    EXPECT_FALSE(sim::parse_meter_option("3:a+b.hex", dir.path()).response_delay) << "a '+' of the file name";

    EXPECT_EQ(sim::parse_bus_timing("max").default_delay.kind, Kind::latest);
    const auto random = sim::parse_bus_timing("random:42");
    EXPECT_EQ(random.default_delay.kind, Kind::random);
    EXPECT_EQ(random.seed, 42u);
    // The strings that must be refused are: an empty string, an unknown word, random with no seed
    // or a non-numeric seed, a negative value, a value with units, and 70000.
    for (const char* bad : {"", "soon", "random:", "random:x", "-1", "12ms", "70000"})
        EXPECT_THROW(sim::parse_bus_timing(bad), gatecraft::Error) << bad;
}

}  // namespace
