// The meter side of a serial M-Bus: cuts the bytes a master sends into the
// frames a meter reads (short frame 10 C A CS 16, control frame
// 68 L L 68 C A CI ... CS 16). Bytes that start no frame, and a frame whose
// length, checksum or stop byte is wrong, are skipped a byte at a time, so the
// reader finds the next good frame as a meter's receiver would.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace gatecraft::sim {

class LineFrameReader {
public:
    void feed(std::string_view bytes);
    // The next complete, well-formed frame; nothing while none is complete.
    std::optional<std::vector<uint8_t>> next_frame();
    // A silence on the line ends a half-received frame.
    void drop_partial() { buffer_.clear(); }
    bool empty() const { return buffer_.empty(); }

private:
    std::vector<uint8_t> buffer_;
};

}  // namespace gatecraft::sim
