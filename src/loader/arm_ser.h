// The serial loader's protocol worker as a state machine: the operations the
// window starts (write a region from a file, read a region into a file, read
// the protection word) and the passes that carry them out block by block over
// the bootloader link. Transport and sleep come in as interfaces so the thread
// adapter drives a real port and tests drive a simulated device without waiting.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/gateway_interface.h"

namespace gatecraft::loader {

// The link to the bootloader: a serial port in the program, a simulated device
// in tests.
class BootTransport {
public:
    virtual ~BootTransport() = default;
    // Opens the port with the bootloader's line settings; false when that failed.
    virtual bool open(const std::string& port_name) = 0;
    // Aborts pending transfers and empties both queues.
    virtual void purge() = 0;
    virtual void write(std::string_view data) = 0;
    virtual int bytes_waiting() = 0;
    virtual std::string read(int max_bytes) = 0;
    // Returns once at least `count` bytes are waiting or `timeout_ms` has passed.
    virtual void wait_for_bytes(int count, int timeout_ms) = 0;
};

class LoaderClock {
public:
    virtual ~LoaderClock() = default;
    virtual void sleep_ms(int ms) = 0;
};

enum class Region { Firmware = 0, Configuration = 1 };

enum class Operation : uint8_t { Idle, Writing, Reading, ReadingProtection };

// How far a transfer has got, in bytes of the file written or read back.
struct TransferProgress {
    uint64_t done = 0;
    uint64_t total = 0;
    bool operator==(const TransferProgress&) const = default;
};

// A block that keeps failing is tried this many times; then the operation ends
// as failed instead of repeating forever against a device that stopped answering.
inline constexpr int kMaxBlockAttempts = 3;

// Return codes of the start operations.
inline constexpr int kStartOk = 1;
inline constexpr int kStartBusy = -1;
inline constexpr int kStartFileError = -2;
inline constexpr int kStartEmptyFile = -3;  // nothing to write is a failure, not a success
inline constexpr int kStartTooLarge = -4;   // the image would run into the next region

// The worker's pause between passes while it has nothing to do.
inline constexpr int kIdlePollMs = 2;

uint32_t region_first_address(Region region);
uint32_t region_last_address(Region region);
uint32_t region_size(Region region);

class ArmSerEngine {
public:
    ArmSerEngine(BootTransport& transport, LoaderClock& clock);

    // Runs first in the worker: opens the port; port_open() tells the outcome.
    void Open_Port(const std::string& port_name);

    // Called from the window's thread while the worker is Idle. Start_Write
    // reads the whole image first and sets `file_size` when it could read it.
    int Start_Write(Region region, const std::filesystem::path& file, int64_t& file_size);
    int Start_Read(Region region, const std::filesystem::path& file, int64_t size);
    int Start_Read_Protection();

    // One pass of the running operation; nothing while Idle.
    void step();

    // The worker's life: open the port, then pass after pass until `quit`.
    void run(const std::string& port_name, const std::atomic<bool>& quit);

    // Abandons the running operation at the next poll (the window is closing).
    void request_stop() { stop_.store(true); }

    // Observables for the window.
    Operation operation() const { return operation_.load(std::memory_order_acquire); }
    bool idle() const { return operation() == Operation::Idle; }
    uint32_t start_address() const { return start_address_.load(); }
    uint32_t end_address() const { return end_address_.load(); }
    uint32_t current_address() const { return current_address_.load(); }
    bool error() const { return error_.load(); }
    // The last operation ended without completing (a block failed every attempt).
    bool failed() const { return failed_.load(); }
    int port_open() const { return port_open_.load(); }
    int32_t protection_word() const { return protection_word_.load(); }
    int blocks() const { return blocks_.load(); }
    int progress() const;
    // The running (or last) transfer's bytes, for the window and the command line.
    TransferProgress transfer_progress() const;

private:
    void begin_request(uint32_t start);
    void step_write();
    void step_read();
    void step_read_protection();
    void finish(bool failed);
    void note_block_failure();
    bool wait_ack();
    std::string wait_data_reply();

    BootTransport& transport_;
    LoaderClock& clock_;

    std::atomic<Operation> operation_{Operation::Idle};
    std::atomic<uint8_t> memory_type_{0};
    std::atomic<uint32_t> start_address_{0};
    std::atomic<uint32_t> end_address_{0};
    std::atomic<uint32_t> current_address_{0};
    std::atomic<bool> error_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> port_open_{0};
    std::atomic<int> blocks_{0};
    std::atomic<int32_t> protection_word_{-1};

    // Owned by whichever thread holds the operation: the window while Idle,
    // the worker while it runs.
    std::vector<uint8_t> image_;
    std::ofstream out_;
    std::array<uint8_t, gateway::kBootBlockSize> block_{};
    bool repeat_block_ = false;
    int attempts_ = 0;
};

}  // namespace gatecraft::loader
