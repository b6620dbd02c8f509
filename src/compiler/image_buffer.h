// A growing byte image with the gateway's capacity limit: every writer goes
// through the put_* calls, so no image can pass the firmware's buffer unnoticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gatecraft::compiler {

class ImageBuffer {
public:
    // `name` is the image's file name, used in the error naming the limit.
    explicit ImageBuffer(std::string name);

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const& { return bytes_; }
    std::vector<uint8_t> take() && { return std::move(bytes_); }

    // The writers are inline: every byte of every image goes through them.
    void put_u8(uint32_t v) {
        grow(1);
        bytes_.push_back(static_cast<uint8_t>(v));
    }
    void put_u16le(uint32_t v) {
        grow(2);
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void put_u32le(uint32_t v) {
        grow(4);
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void put_be32(uint32_t v) {
        grow(4);
        for (int i = 3; i >= 0; --i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void put_zeros(size_t count);
    void put_bytes(const uint8_t* data, size_t count);

    // Overwrites four bytes already written (header offsets filled in later).
    void patch_u32le(size_t offset, uint32_t v);
    // Overwrites one byte already written.
    void patch_u8(size_t offset, uint8_t v);

    // Throws unless the image is exactly `expected` bytes long: each record
    // writer checks it wrote its record size.
    void expect_size(size_t expected, const char* record) const;

private:
    void grow(size_t count) {
        if (bytes_.size() + count > capacity_) over_capacity();
    }
    [[noreturn]] void over_capacity() const;
    size_t capacity_;
    std::string name_;
    std::vector<uint8_t> bytes_;
};

// Writes fields into a block that is laid out by offset (parameter records)
// rather than written in sequence.
class FieldWriter {
public:
    explicit FieldWriter(std::vector<uint8_t>& bytes) : b_(bytes) {}
    void u8(size_t at, uint32_t v) { b_.at(at) = static_cast<uint8_t>(v); }
    void u16(size_t at, uint32_t v) {
        u8(at, v);
        u8(at + 1, v >> 8);
    }
    void u32(size_t at, uint32_t v) {
        u16(at, v);
        u16(at + 2, v >> 16);
    }
    // Four bytes in the order given (addresses, most significant octet first).
    void bytes4(size_t at, const uint8_t* b) {
        for (int i = 0; i < 4; ++i) u8(at + i, b[i]);
    }

private:
    std::vector<uint8_t>& b_;
};

// Sum of all bytes of a range as an unsigned 32-bit number.
uint32_t byte_sum(const uint8_t* data, size_t count);

}  // namespace gatecraft::compiler
