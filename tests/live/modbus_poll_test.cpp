// The poll engine against a line that misbehaves, in virtual time: answers
// written byte by byte from the Modbus TCP and RTU layouts (MBAP header, PDU,
// CRC), sent by a scripted gateway that may stall, repeat itself, answer
// another transaction or send what was not asked for.
#include <gtest/gtest.h>

#include <functional>

#include "live/modbus_poll.h"

namespace gatecraft::live {
namespace {

using Clock = ModbusPollEngine::Clock;
using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

// An answer to a TCP request: MBAP header with `transaction`, unit, PDU.
Bytes tcp_answer(uint16_t transaction, uint8_t unit, const Bytes& pdu) {
    // The length field counts the unit byte and the PDU, so a PDU of 6 bytes (function 3, byte
    // count 4, two registers) gives length 7, sent as 00 07; the protocol id is always 0 and the
    // transaction id goes high byte first.
    Bytes f{static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction), 0, 0,
            static_cast<uint8_t>((pdu.size() + 1) >> 8), static_cast<uint8_t>(pdu.size() + 1), unit};
    f.insert(f.end(), pdu.begin(), pdu.end());
    return f;
}

// Function 3 with `registers` registers 0x0100, 0x0101, ...
Bytes registers_pdu(int registers, uint8_t function = 3) {
    // The byte count is twice the register count, so registers_pdu(2) is 03 04 01 00 01 01. A
    // function other than 3 only changes the first byte, which lets a test send a well-formed
    // answer to the wrong function.
    Bytes pdu{function, static_cast<uint8_t>(2 * registers)};
    for (int i = 0; i < registers; ++i) {
        pdu.push_back(0x01);
        pdu.push_back(static_cast<uint8_t>(i));
    }
    return pdu;
}

// What the scripted gateway does with a request: the bytes it sends back.
using Script = std::function<Bytes(uint16_t transaction, uint16_t first, uint16_t count)>;

// reads holds one entry per range, in the order of the ranges given. took is the virtual time from
// start to the end of the poll, and requests keeps every request the engine sent, in order.
struct PollRun {
    std::vector<RegisterRead> reads;
    milliseconds took{};
    bool spoilt = false;
    std::vector<Bytes> requests;
};

// Drives the engine over `ranges`, the gateway answering after `delay`.
PollRun run_poll(const std::vector<ReadRange>& ranges, const Script& script, milliseconds delay = milliseconds(5),
        PollSettings settings = {}) {
    // The engine is built with 100 as the transaction id of its first request, as the bytes 00 64
    // in RequestsAreTheLayoutsBytes show. Time starts at the clock's epoch and moves only as this
    // loop moves it.
    const Clock::time_point t0{};
    Clock::time_point now = t0;
    ModbusPollEngine engine(settings, ranges, 100, t0);
    engine.start(now);
    PollRun out;
    // The guard caps the loop at 1000 turns, so an engine that never reports done fails its test
    // instead of hanging it.
    for (int guard = 0; guard < 1000 && !engine.done(); ++guard) {
        const Bytes request = engine.take_outgoing();
        if (!request.empty()) {
            out.requests.push_back(request);
            // In TCP the seven-byte MBAP header and the function byte come before the start
            // address (bytes 8 and 9) and the count (bytes 10 and 11). In RTU only the unit and
            // function bytes come first, so they sit at 2 to 5, and no transaction exists, so 0 is
            // passed.
            const Bytes reply = settings.framing == ModbusFraming::Tcp
                                    ? script(static_cast<uint16_t>(request[0] << 8 | request[1]),
                                             static_cast<uint16_t>(request[8] << 8 | request[9]),
                                             static_cast<uint16_t>(request[10] << 8 | request[11]))
                                    : script(0, static_cast<uint16_t>(request[2] << 8 | request[3]),
                                             static_cast<uint16_t>(request[4] << 8 | request[5]));
            // A reply reaches the engine only if it would arrive before the engine's next
            // deadline. A later reply is never delivered, which plays a gateway that answered too
            // late. After delivery, continue takes the next request without stepping the engine.
            if (!reply.empty() && now + delay < engine.next_deadline()) {
                now += delay;
                engine.on_bytes(reply, now);
                continue;
            }
        }
        // std::max keeps virtual time from going backwards. Stepping at the deadline is what lets
        // the engine fire its reply time-out or its poll limit.
        now = std::max(now, engine.next_deadline());
        engine.step(now);
    }
    out.reads = engine.reads();
    out.took = std::chrono::duration_cast<milliseconds>(now - t0);
    out.spoilt = engine.connection_spoilt();
    return out;
}

// Each range is {first register, count}: 10 and 30 ask for two registers, 20 for one. The scripts
// recognise the first range by first == 10.
const std::vector<ReadRange> kThreeRanges{{10, 2}, {20, 1}, {30, 2}};

TEST(ModbusPoll, RequestsAreTheLayoutsBytes) {
    const PollRun r = run_poll({{0x1234, 2}}, [](uint16_t t, uint16_t, uint16_t) { return tcp_answer(t, 1, registers_pdu(2)); });
    ASSERT_EQ(r.requests.size(), 1u);
    // The expected request is transaction 100, protocol 0, length 6 (unit, function, address,
    // count), then unit 1, function 3, address 12 34 and count 00 02.
    EXPECT_EQ(r.requests[0], (Bytes{0x00, 0x64, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x12, 0x34, 0x00, 0x02}));
    ASSERT_EQ(r.reads[0].status, ReadStatus::Ok);
    EXPECT_EQ(r.reads[0].words, (std::vector<uint16_t>{0x0100, 0x0101}));
}

// Each row: what the gateway sends for the first range (the others are
// answered well unless the poll ended), and what the three ranges become.
TEST(ModbusPoll, AnswersThatDoNotFitAreTheRangesError) {
    // first is the status expected for the range at 10, rest the status expected for both other
    // ranges, and error the text expected on the first read.
    struct Case {
        const char* what;
        std::function<Bytes(uint16_t transaction, uint16_t count)> first_answer;
        ReadStatus first, rest;
        const char* error;
    };
    // A header-only answer announces a length of 7 but never sends the PDU, so the engine waits
    // until its time-out. An answer tagged t + 1 is not taken for request t, so that range times
    // out as well. In both cases the later ranges are left NotAnswering rather than asked.
    const Case cases[] = {
        {"more registers than asked", [](uint16_t t, uint16_t) { return tcp_answer(t, 1, registers_pdu(3)); },
         ReadStatus::BadReply, ReadStatus::Ok, "3 registers instead of 2"},
        {"fewer registers than asked", [](uint16_t t, uint16_t) { return tcp_answer(t, 1, registers_pdu(1)); },
         ReadStatus::BadReply, ReadStatus::Ok, "1 register instead of 2"},
        {"wrong function code", [](uint16_t t, uint16_t) { return tcp_answer(t, 1, registers_pdu(2, 4)); },
         ReadStatus::BadReply, ReadStatus::Ok, "function 4 instead of 3"},
        {"short body", [](uint16_t t, uint16_t) { return tcp_answer(t, 1, {0x03, 0x04, 0x00, 0x01}); },
         ReadStatus::BadReply, ReadStatus::Ok, "the answer's length does not match its byte count"},
        {"wrong unit id", [](uint16_t t, uint16_t) { return tcp_answer(t, 7, registers_pdu(2)); },
         ReadStatus::BadReply, ReadStatus::Ok, "unit id 7 instead of 1"},
        {"exception", [](uint16_t t, uint16_t) { return tcp_answer(t, 1, {0x83, 0x02}); }, ReadStatus::Exception,
         ReadStatus::Ok, ""},
        {"header only, the rest never",
         [](uint16_t t, uint16_t) { return Bytes{static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t), 0, 0, 0, 7, 1}; },
         ReadStatus::Timeout, ReadStatus::NotAnswering, "no answer in time"},
        {"another transaction's answer only",
         [](uint16_t t, uint16_t) { return tcp_answer(static_cast<uint16_t>(t + 1), 1, registers_pdu(2)); },
         ReadStatus::Timeout, ReadStatus::NotAnswering, "no answer in time"},
        {"not Modbus TCP at all", [](uint16_t, uint16_t) { return Bytes{'H', 'T', 'T', 'P', '/', '1', '.', '1'}; },
         ReadStatus::BadReply, ReadStatus::NotRead, "not a Modbus TCP answer"},
    };
    for (const Case& c : cases) {
        // The lambda captures c by reference, so each row's first_answer serves the range at 10
        // while 20 and 30 get a well-formed answer of their own count.
        const PollRun r = run_poll(kThreeRanges, [&](uint16_t t, uint16_t first, uint16_t count) {
            return first == 10 ? c.first_answer(t, count) : tcp_answer(t, 1, registers_pdu(count));
        });
        EXPECT_EQ(r.reads[0].status, c.first) << c.what;
        EXPECT_TRUE(r.reads[0].words.empty()) << c.what;  // never a value from an answer that does not fit
        EXPECT_EQ(r.reads[0].error, c.error) << c.what;
        EXPECT_EQ(r.reads[1].status, c.rest) << c.what;
        EXPECT_EQ(r.reads[2].status, c.rest) << c.what;
        // The silent gateway below ends after exactly 1000 ms, so 1100 allows one time-out plus
        // the 5 ms replies. A poll that waited once per range would need about 3000.
        EXPECT_LE(r.took, milliseconds(1100)) << c.what;  // one reply time-out at most, never one per range
    }
}

TEST(ModbusPoll, AStaleAnswerIsDroppedAndTheRightOneTaken) {
    const PollRun r = run_poll(kThreeRanges, [](uint16_t t, uint16_t, uint16_t count) {
        // The stale frame is tagged t - 1 (99 for the first request) and carries one register too
        // many. Both frames arrive in one chunk, so the engine has to pass over the whole stale
        // frame before it reaches the right one.
        Bytes both = tcp_answer(static_cast<uint16_t>(t - 1), 1, registers_pdu(count + 1));
        const Bytes right = tcp_answer(t, 1, registers_pdu(count));
        both.insert(both.end(), right.begin(), right.end());
        return both;
    });
    for (const auto& read : r.reads) EXPECT_EQ(read.status, ReadStatus::Ok);
    // Dropping a stale frame leaves the connection usable.
    EXPECT_FALSE(r.spoilt);
}

// A gateway that answers each request just inside its time-out: the poll
// still ends at its limit, the ranges it did not reach "not answering".
TEST(ModbusPoll, APollEndsAtItsLimitWhateverTheLineDoes) {
    std::vector<ReadRange> many;
    // These are 40 ranges of two registers at 100, 102, ..., 178.
    for (uint32_t i = 0; i < 40; ++i) many.push_back({100 + 2 * i, 2});
    // Each answer comes after 900 ms, just under the 1000 ms time-out, so answers land at 0.9,
    // 1.8, ..., 9.9 s and range 10 is the eleventh. Range 11 is asked at 9.9 s, and its answer,
    // due at 10.8 s, falls past the 10 s poll limit.
    const PollRun r = run_poll(
        many, [](uint16_t t, uint16_t, uint16_t count) { return tcp_answer(t, 1, registers_pdu(count)); },
        milliseconds(900));
    EXPECT_LE(r.took, milliseconds(10000));
    EXPECT_EQ(r.reads[10].status, ReadStatus::Ok);  // answered at 9.9 s
    EXPECT_EQ(r.reads[11].status, ReadStatus::Timeout);
    EXPECT_EQ(r.reads[39].status, ReadStatus::NotAnswering);

    // A script that returns nothing makes the loop jump straight to each deadline. The first range
    // times out at 1000 ms, that ends the poll, and afterwards connection_spoilt reports true.
    const PollRun silent = run_poll(many, [](uint16_t, uint16_t, uint16_t) { return Bytes{}; });
    EXPECT_EQ(silent.took, milliseconds(1000));
    EXPECT_EQ(silent.reads[0].status, ReadStatus::Timeout);
    EXPECT_EQ(silent.reads[39].status, ReadStatus::NotAnswering);
    EXPECT_TRUE(silent.spoilt);
}

TEST(ModbusPoll, RtuAnswersAreCheckedByTheirCrc) {
    PollSettings rtu;
    rtu.framing = ModbusFraming::Rtu;
    rtu.unit_id = 5;
    // The CRC goes low byte first, then high byte. spoil flips only the lowest bit of the low
    // byte, so the frame keeps its length and only the check fails.
    auto frame = [](Bytes f, bool spoil) {
        const uint16_t crc = modbus_crc(f.data(), f.size());
        f.push_back(static_cast<uint8_t>(crc ^ (spoil ? 1 : 0)));
        f.push_back(static_cast<uint8_t>(crc >> 8));
        return f;
    };
    // The standard's example: 01 03 00 00 00 01 has CRC 84 0A (low byte first).
    const Bytes example{0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    // 0x0A84 sent low byte first gives 84 0A on the line.
    EXPECT_EQ(modbus_crc(example.data(), example.size()), 0x0A84);
    const PollRun r = run_poll(
        kThreeRanges,
        [&](uint16_t, uint16_t first, uint16_t count) {
            // The address byte 5 matches rtu.unit_id. The range at 30 gets one register too many,
            // giving "3 registers instead of 2", and the range at 20 gets a bad CRC.
            Bytes f{0x05};
            const Bytes pdu = registers_pdu(first == 30 ? count + 1 : count);
            f.insert(f.end(), pdu.begin(), pdu.end());
            return frame(f, first == 20);
        },
        milliseconds(5), rtu);
    EXPECT_EQ(r.reads[0].status, ReadStatus::Ok);
    EXPECT_EQ(r.reads[0].words, (std::vector<uint16_t>{0x0100, 0x0101}));
    EXPECT_EQ(r.reads[1].status, ReadStatus::BadReply);
    EXPECT_EQ(r.reads[1].error, "CRC error");
    EXPECT_EQ(r.reads[2].status, ReadStatus::BadReply);
    EXPECT_EQ(r.reads[2].error, "3 registers instead of 2");
}

TEST(ModbusPoll, ALostConnectionLeavesTheRestNotConnected) {
    // The default settings give TCP with unit 1, and the first transaction is 1, so the answer
    // tagged 1 below matches the first request.
    ModbusPollEngine engine({}, kThreeRanges, 1, Clock::time_point{});
    engine.start(Clock::time_point{});
    // The request itself is not checked here; taking it only moves the engine to the answer.
    engine.take_outgoing();
    engine.on_bytes(tcp_answer(1, 1, registers_pdu(2)), Clock::time_point{} + milliseconds(3));
    // A lost connection ends the poll at once, without a step. Ranges not yet answered become
    // NotConnected, while range 0, already answered, stays Ok.
    engine.on_connection_lost("closed");
    ASSERT_TRUE(engine.done());
    EXPECT_EQ(engine.reads()[0].status, ReadStatus::Ok);
    EXPECT_EQ(engine.reads()[1].status, ReadStatus::NotConnected);
    EXPECT_EQ(engine.reads()[2].status, ReadStatus::NotConnected);
    // With one Ok read and two NotConnected reads, the outcome is SomeDidNot and not Unreachable.
    EXPECT_EQ(poll_outcome(engine.reads()), PollOutcome::SomeDidNot);
}

}  // namespace
}  // namespace gatecraft::live
