// A growing byte image with the gateway's capacity limit: every writer goes
// through the put_* calls, so no image can pass the firmware's buffer unnoticed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gatecraft::compiler {

// One record assembled field by field in offset order, then appended to an
// image in one piece (ImageBuffer::put_record). Records are at most 32 bytes.
class RecordBytes {
public:
    void u8(uint32_t v) {
        if (n_ < b_.size()) b_[n_] = static_cast<uint8_t>(v);
        ++n_;
    }
    void u16le(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32le(uint32_t v) {
        u16le(v);
        u16le(v >> 16);
    }
    void be32(uint32_t v) {
        u8(v >> 24);
        u8(v >> 16);
        u8(v >> 8);
        u8(v);
    }
    const uint8_t* data() const { return b_.data(); }
    size_t size() const { return n_; }

private:
    std::array<uint8_t, 32> b_{};
    size_t n_ = 0;
};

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
    // Appends a record, which must be exactly `expected` bytes long.
    void put_record(const RecordBytes& r, size_t expected, const char* record) {
        if (r.size() != expected) wrong_record_size(r.size(), expected, record);
        put_bytes(r.data(), r.size());
    }
    void put_zeros(size_t count);
    void put_bytes(const uint8_t* data, size_t count) {
        grow(count);
        bytes_.insert(bytes_.end(), data, data + count);
    }

    // Overwrites four bytes already written (header offsets filled in later).
    void patch_u32le(size_t offset, uint32_t v);
    // Overwrites one byte already written.
    void patch_u8(size_t offset, uint8_t v);

    // Room for an image expected to reach `total` bytes (never beyond the limit).
    void reserve(size_t total) { bytes_.reserve(total < capacity_ ? total : capacity_); }

    // Throws unless the image is exactly `expected` bytes long: each record
    // writer checks it wrote its record size.
    void expect_size(size_t expected, const char* record) const;

private:
    void grow(size_t count) {
        if (bytes_.size() + count > capacity_) over_capacity();
    }
    [[noreturn]] void over_capacity() const;
    [[noreturn]] void wrong_record_size(size_t size, size_t expected, const char* record) const;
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
