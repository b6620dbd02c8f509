// Test doubles for the loader's worker: a transport whose device is a
// function from command to answer (scripted or the simulated bootloader), and
// a clock that only counts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/arm_ser.h"
#include "loader/sim_bootloader.h"

namespace gatecraft::loader::testing {

class FakeTransport : public BootTransport {
public:
    std::function<std::string(std::string_view)> device;
    std::vector<std::string> written;
    std::string rx;
    bool open_ok = true;
    int purges = 0;
    int waits = 0;

    bool open(const std::string&) override { return open_ok; }
    void purge() override {
        rx.clear();
        ++purges;
    }
    void write(std::string_view data) override {
        written.emplace_back(data);
        if (device) rx += device(data);
    }
    int bytes_waiting() override { return static_cast<int>(rx.size()); }
    std::string read(int max_bytes) override {
        std::string out = rx.substr(0, static_cast<size_t>(max_bytes));
        rx.erase(0, out.size());
        return out;
    }
    void wait_for_bytes(int, int) override { ++waits; }
};

class CountingClock : public LoaderClock {
public:
    long long slept_ms = 0;
    void sleep_ms(int ms) override { slept_ms += ms; }
};

// Steps the worker until it is Idle again; a runaway operation fails the test
// instead of hanging it.
inline bool run_to_idle(ArmSerEngine& engine, int max_passes = 100000) {
    for (int i = 0; i < max_passes && !engine.idle(); ++i) engine.step();
    return engine.idle();
}

}  // namespace gatecraft::loader::testing
