// The ping loop in virtual time against a scripted device, and the system's
// echo against 127.0.0.1 (the only address tests ping).
#include "update/ping_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "../support/temp_folder.h"

using namespace gatecraft;

namespace {

// A device that answers the requests in `answers` (in order) after `delay_ms`;
// requests past the script time out. The clock is the test's.
class ScriptedDevice : public PingAdapter {
public:
    // The device keeps a reference to the test's clock rather than a copy, so every poll sees the
    // time that run() has advanced. The clock variable must outlive the device. The default reply
    // delay of 5 ms is shorter than one 10 ms step, so a scripted reply is seen at the first step
    // after its request.
    ScriptedDevice(std::deque<EchoOutcome> answers, const int64_t& now, int64_t delay_ms = 5)
        : answers_(std::move(answers)), now_(now), delay_ms_(delay_ms) {}

    // Each request takes the next scripted outcome. Once the script is used up the request stays
    // Pending forever, which makes the engine time it out. Sending itself never fails here, so a
    // failure can only be scripted as EchoOutcome::Failed.
    bool send_echo(const Ipv4Address& address, std::string_view payload, std::string&) override {
        last_address = address;
        last_payload = std::string(payload);
        sent_at = now_;
        current_ = EchoOutcome::Pending;
        if (!answers_.empty()) {
            current_ = answers_.front();
            answers_.pop_front();
        }
        ++sends;
        return true;
    }
    // A scripted Pending never turns into a reply, however long the engine waits.
    EchoOutcome poll() override { return now_ - sent_at >= delay_ms_ ? current_ : EchoOutcome::Pending; }
    // The tests count cancels to learn how many requests timed out or were aborted.
    void cancel() override { ++cancels; }

    Ipv4Address last_address{};
    std::string last_payload;
    int64_t sent_at = 0;
    int sends = 0;
    int cancels = 0;

private:
    std::deque<EchoOutcome> answers_;
    EchoOutcome current_ = EchoOutcome::Pending;
    const int64_t& now_;
    int64_t delay_ms_;
};

// Steps the engine every 10 ms until it stops; returns the virtual time then.
int64_t run(PingEngine& engine, int64_t& now, std::string_view host) {
    // The 60000 ms cap stops a loop that never ends. Every test expects the engine to stop long
    // before that.
    engine.start(host, now);
    while (engine.running() && now < 60000) {
        now += 10;
        engine.step(now);
    }
    return now;
}

constexpr EchoOutcome kData = EchoOutcome::ReplyWithData;
constexpr EchoOutcome kNoData = EchoOutcome::ReplyNoData;

TEST(PingEngine, ADeviceThatAnswersIsFoundAfterTwoReplies) {
    int64_t now = 1000;
    ScriptedDevice device({kData, kData, kData}, now);
    PingEngine engine(device);
    const int64_t end = run(engine, now, "127.0.0.1");
    EXPECT_EQ(engine.verdict(), PingVerdict::Found);
    // The verdicts map to distinct text numbers: 69 for Found here, 70 for NotFound and 71 for
    // Error in the tests below.
    EXPECT_EQ(ping_verdict_text(engine.verdict()), 69);
    EXPECT_EQ(device.sends, 2);
    // With a 5 ms delay and 10 ms steps, two replies take about two steps, well under 100 ms.
    EXPECT_LT(end - 1000, 100);
    EXPECT_EQ(device.last_payload, "abcdefghijklmnopqrstuvwa");
    EXPECT_EQ(device.last_payload.size(), 24u);
    EXPECT_EQ(device.last_address, (Ipv4Address{127, 0, 0, 1}));
}

TEST(PingEngine, ADeviceThatAnswersOnlyTheFirstEchoIsNotFoundAfter10001Ms) {
    int64_t now = 0;
    ScriptedDevice device({kData}, now);
    PingEngine engine(device);
    const int64_t end = run(engine, now, "192.168.2.205");
    EXPECT_EQ(engine.verdict(), PingVerdict::NotFound);
    EXPECT_EQ(ping_verdict_text(engine.verdict()), 70);
    EXPECT_EQ(engine.successes(), 1);
    // One quick reply, then requests of 400 ms each until 10001 ms have passed.
    EXPECT_GE(end, 10001);
    // The loop stops after 10001 ms, but a request sent just before that may still run its full
    // 400 ms. One extra 10 ms step bounds the end.
    EXPECT_LT(end, 10001 + 400 + 10);
    EXPECT_EQ(device.sends, engine.requests_sent());
    // About 10000 ms divided by 400 ms per timed-out request gives at least 25 sends.
    EXPECT_GE(device.sends, 25);
    EXPECT_EQ(device.cancels, device.sends - 1);  // every request after the first timed out
}

TEST(PingEngine, ProgressTellsTheTimeGoneAndTheAnswersCounted) {
    int64_t now = 500;
    ScriptedDevice device({kData}, now);
    PingEngine engine(device);
    engine.start("127.0.0.1", now);
    EXPECT_EQ(engine.progress(now), (PingProgress{0, 10001, 1, 0, 2}));
    while (now < 500 + 4200) engine.step(now += 10);
    const PingProgress midway = engine.progress(now);
    // The progress counts 4200 ms here, but the text shows it as 4 of 10 whole seconds, with 10001
    // ms shown as 10.
    EXPECT_EQ(midway.elapsed_ms, 4200);
    EXPECT_EQ(midway.answered, 1);
    EXPECT_EQ(midway.requests, engine.requests_sent());
    EXPECT_EQ(ping_progress_text(midway, "answered"), "4 / 10 s, 1/2 answered");
    while (engine.running()) engine.step(now += 10);
    // After the loop the time stays at its limit.
    EXPECT_EQ(engine.progress(now + 60000).elapsed_ms, 10001);
}

TEST(PingEngine, TheLastRequestDecides) {
    struct Case {
        const char* name;
        std::deque<EchoOutcome> answers;
        PingVerdict verdict;
    };
    // 25 timed-out requests fill the 10 s; the 26th is the last one sent.
    std::deque<EchoOutcome> late_reply(25, EchoOutcome::Pending);
    late_reply.push_back(kData);
    const Case cases[] = {
        {"never answers", {}, PingVerdict::NotFound},
        {"answers without data", std::deque<EchoOutcome>(40, kNoData), PingVerdict::NotFound},
        {"only the last request answered", late_reply, PingVerdict::Found},
        {"one reply without data between two", {kData, kNoData, kData}, PingVerdict::Found},
    };
    for (const Case& c : cases) {
        int64_t now = 0;
        ScriptedDevice device(c.answers, now);
        PingEngine engine(device);
        run(engine, now, "10.0.0.1");
        EXPECT_EQ(engine.verdict(), c.verdict) << c.name;
    }
}

TEST(PingEngine, AReplyJustBeforeTheTimeOutCounts) {
    int64_t now = 0;
    // A 390 ms delay lands before the 400 ms timeout, so no request is cancelled.
    ScriptedDevice device({kData, kData}, now, 390);
    PingEngine engine(device);
    run(engine, now, "10.0.0.1");
    EXPECT_EQ(engine.verdict(), PingVerdict::Found);
    EXPECT_EQ(device.cancels, 0);
}

TEST(PingEngine, AnAddressThatIsNotOneIsAnError) {
    for (const char* host : {"192.168.1.abc", "", "1.2.3", "300.1.1.1", "1.2.3.4.5", "host.example"}) {
        int64_t now = 0;
        ScriptedDevice device({kData, kData}, now);
        PingEngine engine(device);
        EXPECT_EQ(engine.start(host, now), PingVerdict::Error) << host;
        EXPECT_EQ(ping_verdict_text(engine.verdict()), 71);
        EXPECT_EQ(device.sends, 0);
    }
}

TEST(PingEngine, AFailedEchoIsAnErrorAndAbortStopsTheLoop) {
    int64_t now = 0;
    ScriptedDevice failing({EchoOutcome::Failed}, now);
    PingEngine engine(failing);
    run(engine, now, "10.0.0.1");
    EXPECT_EQ(engine.verdict(), PingVerdict::Error);

    ScriptedDevice silent({}, now);
    PingEngine aborted(silent);
    aborted.start("10.0.0.1", now);
    // Abort cancels the one open request and leaves NotFound, not Error.
    aborted.abort();
    EXPECT_FALSE(aborted.running());
    EXPECT_EQ(aborted.verdict(), PingVerdict::NotFound);
    EXPECT_EQ(silent.cancels, 1);
}

TEST(ParseIpv4, DottedDecimalOnly) {
    EXPECT_EQ(parse_ipv4("127.0.0.1"), (Ipv4Address{127, 0, 0, 1}));
    EXPECT_EQ(parse_ipv4("192.168.002.020"), (Ipv4Address{192, 168, 2, 20}));  // decimal, not octal
    for (const char* bad : {"", "1.2.3", "1.2.3.4.", "1.2.3.256", "1.2.3.1000", " 1.2.3.4", "0x7F.0.0.1", "a.b.c.d"})
        EXPECT_FALSE(parse_ipv4(bad)) << bad;
}

// The system's echo on loopback: a raw or ping socket answers at once; the
// fallback needs a ping program, which a build machine may not have.
TEST(SystemPing, LoopbackAnswers) {
    auto ping = make_system_ping();
    std::string error;
    if (!ping->send_echo({127, 0, 0, 1}, kPingPayload, error)) GTEST_SKIP() << "no echo on this machine: " << error;
    EchoOutcome outcome = EchoOutcome::Pending;
    // Up to 100 polls of 10 ms each wait about one second for the loopback reply.
    for (int i = 0; i < 100 && outcome == EchoOutcome::Pending; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        outcome = ping->poll();
    }
    EXPECT_EQ(outcome, EchoOutcome::ReplyWithData);
}

#ifndef _WIN32
// The program fallback reads the exit code: 0 a reply, 1 none, else a failure.
TEST(SystemPing, ProgramFallbackReadsTheExitCode) {
    gatecraft::testing::TempFolder folder("gc_update");
    struct Case {
        const char* script;
        EchoOutcome outcome;
    };
    const Case cases[] = {{"exit 0", kData}, {"exit 1", kNoData}, {"exit 2", EchoOutcome::Failed}};
    for (const Case& c : cases) {
        const auto program = folder / "fake-ping";
        folder.write("fake-ping", std::string("#!/bin/sh\n") + c.script + "\n");
        // owner_all makes the script executable, so the fallback can run it as the ping program.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        auto ping = make_program_ping(program.string());
        std::string error;
        ASSERT_TRUE(ping->send_echo({127, 0, 0, 1}, kPingPayload, error)) << error;
        EchoOutcome outcome = EchoOutcome::Pending;
        // 300 polls of 10 ms each allow about three seconds for the shell to start and exit.
        for (int i = 0; i < 300 && outcome == EchoOutcome::Pending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            outcome = ping->poll();
        }
        EXPECT_EQ(outcome, c.outcome) << c.script;
    }
    std::string error;
    // A program that does not exist makes send_echo fail at once and fill in the error text.
    EXPECT_FALSE(make_program_ping((folder / "missing").string())->send_echo({127, 0, 0, 1}, "x", error));
    EXPECT_FALSE(error.empty());
}
#endif

}  // namespace
