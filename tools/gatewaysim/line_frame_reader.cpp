// Frames from a serial M-Bus master's bytes.
#include "line_frame_reader.h"

#include "scan/mbus_frames.h"

namespace gatecraft::sim {

namespace {

constexpr uint8_t kShortStart = 0x10;
constexpr uint8_t kLongStart = 0x68;
constexpr size_t kShortFrameSize = 5;
constexpr size_t kLongHeaderSize = 4;  // 68 L L 68

}  // namespace

void LineFrameReader::feed(std::string_view bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }

std::optional<std::vector<uint8_t>> LineFrameReader::next_frame() {
    while (!buffer_.empty()) {
        size_t size = 0;
        if (buffer_[0] == kShortStart) {
            size = kShortFrameSize;
        } else if (buffer_[0] == kLongStart) {
            if (buffer_.size() < kLongHeaderSize) return std::nullopt;
            // A header that is not 68 L L 68 starts no frame: do not wait for L bytes.
            if (buffer_[1] == buffer_[2] && buffer_[3] == kLongStart) size = size_t{buffer_[1]} + 6;
        }
        if (size > 0 && buffer_.size() < size) return std::nullopt;
        if (size > 0) {
            std::vector<uint8_t> frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
            if (scan::parse_request(frame)) {
                buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(size));
                return frame;
            }
        }
        buffer_.erase(buffer_.begin());  // no frame starts here
    }
    return std::nullopt;
}

}  // namespace gatecraft::sim
