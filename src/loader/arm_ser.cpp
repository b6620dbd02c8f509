// The protocol worker's passes: block transfer, acknowledgement and reply
// rules, bounded repetition of failed blocks.
#include "loader/arm_ser.h"

#include <algorithm>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/gateway_interface.h"
#include "loader/boot_protocol.h"

namespace gatecraft::loader {

namespace gw = gatecraft::gateway;

uint32_t region_first_address(Region region) {
    switch (region) {
        case Region::Firmware: return gw::kFirmwareRegionStart;
        case Region::Configuration: return gw::kConfigurationRegionStart;
    }
    return gw::kFirmwareRegionStart;
}

uint32_t region_size(Region region) { return region_last_address(region) - region_first_address(region) + 1; }

uint32_t region_last_address(Region region) {
    switch (region) {
        case Region::Firmware: return gw::kFirmwareRegionEnd;
        case Region::Configuration: return gw::kConfigurationRegionEnd;
    }
    return gw::kFirmwareRegionEnd;
}

ArmSerEngine::ArmSerEngine(BootTransport& transport, LoaderClock& clock)
    : transport_(transport), clock_(clock) {}

void ArmSerEngine::Open_Port(const std::string& port_name) {
    port_open_.store(transport_.open(port_name) ? 1 : 0);
}

// The request fields a start operation sets before publishing the operation.
void ArmSerEngine::begin_request(uint32_t start) {
    error_.store(false);
    failed_.store(false);
    stop_.store(false);
    memory_type_.store(gw::kBootMemoryType);
    start_address_.store(start);
}

int ArmSerEngine::Start_Write(Region region, const std::filesystem::path& file, int64_t& file_size) {
    if (!idle()) return kStartBusy;
    // The whole image in memory first: a file that is not a regular one (a
    // FIFO would block the window) or cannot be read is refused before the
    // device is touched.
    std::vector<uint8_t> image;
    try {
        image = read_file_bytes(file, FileKind::Image);
    } catch (const Error&) {
        return kStartFileError;
    }
    file_size = static_cast<int64_t>(image.size());
    if (image.empty()) return kStartEmptyFile;
    // An image larger than its region would run into the next region (the
    // firmware over the configuration).
    if (image.size() > region_size(region)) return kStartTooLarge;

    const uint32_t start = region_first_address(region);
    begin_request(start);
    image_ = std::move(image);
    end_address_.store(start + static_cast<uint32_t>(image_.size()) - 1);
    current_address_.store(start);
    blocks_.store(0);
    repeat_block_ = false;
    attempts_ = 0;
    operation_.store(Operation::Writing, std::memory_order_release);
    return kStartOk;
}

int ArmSerEngine::Start_Read(Region region, const std::filesystem::path& file, int64_t size) {
    if (!idle()) return kStartBusy;
    const uint32_t start = region_first_address(region);
    begin_request(start);
    end_address_.store(size == 0 ? region_last_address(region) : start + static_cast<uint32_t>(size) - 1);
    out_.close();
    out_.clear();
    out_.open(file, std::ios::binary | std::ios::trunc);
    if (!out_) {
        out_.close();
        return kStartFileError;
    }
    current_address_.store(start);
    blocks_.store(0);
    attempts_ = 0;
    operation_.store(Operation::Reading, std::memory_order_release);
    return kStartOk;
}

int ArmSerEngine::Start_Read_Protection() {
    if (!idle()) return kStartBusy;
    begin_request(start_address());
    current_address_.store(gw::kProtectionWordAddress);
    operation_.store(Operation::ReadingProtection, std::memory_order_release);
    return kStartOk;
}

int ArmSerEngine::progress() const {
    return progress_percent(start_address(), end_address(), current_address());
}

TransferProgress ArmSerEngine::transfer_progress() const {
    const uint32_t start = start_address();
    const uint32_t end = end_address();
    const uint32_t current = current_address();
    if (end < start) return {};
    const uint64_t total = uint64_t{end} - start + 1;
    // The last block may end past the end address.
    const uint64_t done = current <= start ? 0 : std::min<uint64_t>(current - start, total);
    return {done, total};
}

void ArmSerEngine::step() {
    switch (operation()) {
        case Operation::Idle: return;
        case Operation::Writing: step_write(); return;
        case Operation::Reading: step_read(); return;
        case Operation::ReadingProtection: step_read_protection(); return;
    }
}

void ArmSerEngine::run(const std::string& port_name, const std::atomic<bool>& quit) {
    Open_Port(port_name);
    while (!quit.load()) {
        if (idle()) {
            // Nothing to do: sleep briefly rather than spin a core for the
            // whole life of the program.
            clock_.sleep_ms(kIdlePollMs);
            continue;
        }
        step();
    }
    if (!idle()) finish(true);
}

void ArmSerEngine::finish(bool failed) {
    image_.clear();
    out_.close();
    failed_.store(failed);
    operation_.store(Operation::Idle, std::memory_order_release);
}

void ArmSerEngine::note_block_failure() {
    error_.store(true);
    if (++attempts_ >= kMaxBlockAttempts || stop_.load()) finish(true);
}

void ArmSerEngine::step_write() {
    const uint32_t current = current_address();
    if (!repeat_block_) {
        // A short last block is padded with zeros.
        block_.fill(0);
        const size_t offset = current - start_address();
        const size_t count = std::min(block_.size(), image_.size() - offset);
        std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(offset), count, block_.begin());
    }
    transport_.purge();
    transport_.write(make_write_command(memory_type_.load(), current, block_));
    if (wait_ack()) {
        repeat_block_ = false;
        attempts_ = 0;
        blocks_.fetch_add(1);
        current_address_.store(current + gw::kBootBlockSize);
        if (current + gw::kBootBlockSize > end_address()) finish(false);
        return;
    }
    repeat_block_ = true;  // the same buffer again, without reading the file
    note_block_failure();
}

void ArmSerEngine::step_read() {
    const uint32_t current = current_address();
    if (current > end_address()) {
        finish(false);
        return;
    }
    transport_.purge();
    transport_.write(make_read_command(memory_type_.load(), current, gw::kBootBlockSize));
    const DataReply reply = decode_data_reply(wait_data_reply());
    // A reply with fewer bytes than a block would shift everything after it
    // in the file read back: it is treated as invalid.
    if (reply.valid && reply.data.size() == static_cast<size_t>(gw::kBootBlockSize)) {
        out_.write(reinterpret_cast<const char*>(reply.data.data()), static_cast<std::streamsize>(reply.data.size()));
        attempts_ = 0;
        blocks_.fetch_add(1);
        current_address_.store(current + gw::kBootBlockSize);
        if (current + gw::kBootBlockSize > end_address()) finish(false);
        return;
    }
    note_block_failure();
    if (!idle()) clock_.sleep_ms(gw::kBootPollMs);
}

void ArmSerEngine::step_read_protection() {
    protection_word_.store(-1);
    transport_.purge();
    transport_.write(make_read_command(memory_type_.load(), gw::kProtectionWordAddress, gw::kBootBlockSize));
    block_.fill(0);
    const std::string raw = wait_data_reply();
    if (!raw.empty()) {
        const DataReply reply = decode_data_reply(raw);
        std::copy_n(reply.data.begin(), std::min(reply.data.size(), block_.size()), block_.begin());
        if (!reply.valid) error_.store(true);
    } else {
        error_.store(true);
    }
    const uint32_t word = uint32_t{block_[0]} << 24 | uint32_t{block_[1]} << 16 | uint32_t{block_[2]} << 8 | block_[3];
    protection_word_.store(static_cast<int32_t>(word));
    finish(false);
}

// After a write: polls every 10 ms; the answer is taken once the number of
// waiting bytes stayed the same over two polls.
bool ArmSerEngine::wait_ack() {
    int previous = -1;
    int empty_polls = 0;
    int busy_polls = 0;
    for (;;) {
        if (stop_.load()) return false;
        const int waiting = transport_.bytes_waiting();
        if (waiting == 0) {
            if (++empty_polls >= gw::kBootAckMaxEmptyPolls) return false;
            transport_.wait_for_bytes(1, gw::kBootPollMs);
            continue;
        }
        if (waiting == previous) {
            std::string answer = transport_.read(waiting);
            if (answer.size() > static_cast<size_t>(gw::kBootAckBufferSize)) answer.resize(gw::kBootAckBufferSize);
            return ack_positive(answer);
        }
        // A device that keeps sending without ever pausing gets no more
        // patience than a silent one.
        if (++busy_polls >= gw::kBootAckMaxEmptyPolls) return false;
        previous = waiting;
        clock_.sleep_ms(gw::kBootPollMs);
    }
}

// After a read: waits for a whole reply (at most 50 polls), takes everything
// waiting, then drops whatever arrives behind it. Empty when nothing came.
std::string ArmSerEngine::wait_data_reply() {
    int polls = 0;
    int waiting = 0;
    for (;;) {
        if (stop_.load()) return {};
        waiting = transport_.bytes_waiting();
        if (waiting >= gw::kBootReplyMinLength) break;
        if (++polls > gw::kBootReplyMaxPolls) return {};
        transport_.wait_for_bytes(gw::kBootReplyMinLength, gw::kBootPollMs);
    }
    std::string reply = transport_.read(waiting);
    const int rest = transport_.bytes_waiting();
    if (rest > 0) transport_.read(rest);
    return reply;
}

}  // namespace gatecraft::loader
