// ImageBuffer: see image_buffer.h.
#include "compiler/image_buffer.h"

#include "common/error.h"
#include "common/gateway_interface.h"

namespace gatecraft::compiler {

// Every buffer gets the gateway limit as its capacity; the 4096-byte reservation only sizes the
// first allocation and does not change the limit.
ImageBuffer::ImageBuffer(std::string name)
    : capacity_(gateway::kImageCapacity), name_(std::move(name)) {
    bytes_.reserve(4096);
}

void ImageBuffer::over_capacity() const {
    throw Error("The compiled image " + name_ + " would exceed the gateway's limit of " +
                std::to_string(gateway::kImageCapacity) + " bytes: reduce the number of meters or variables");
}

// grow() runs before the insertion, so an overflow throws with the buffer left unchanged.
void ImageBuffer::put_zeros(size_t count) {
    grow(count);
    bytes_.insert(bytes_.end(), count, 0);
}

void ImageBuffer::wrong_record_size(size_t size, size_t expected, const char* record) const {
    throw Error("Internal error: " + std::string(record) + " of " + name_ + " has " + std::to_string(size) +
                " bytes instead of " + std::to_string(expected));
}

// The bound check lets a patch overwrite only bytes already appended, such as a header offset
// written earlier and filled in once a section's place is known; it never lengthens the image. The
// bytes go least significant first, as in put_u32le.
void ImageBuffer::patch_u32le(size_t offset, uint32_t v) {
    if (offset + 4 > bytes_.size()) throw Error("Internal error: patch beyond the end of " + name_);
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ImageBuffer::patch_u8(size_t offset, uint8_t v) {
    if (offset >= bytes_.size()) throw Error("Internal error: patch beyond the end of " + name_);
    bytes_[offset] = v;
}

void ImageBuffer::expect_size(size_t expected, const char* record) const {
    if (bytes_.size() != expected) {
        throw Error("Internal error: " + std::string(record) + " of " + name_ + " ends at " +
                    std::to_string(bytes_.size()) + " instead of " + std::to_string(expected));
    }
}

// The sum wraps modulo 2^32 on overflow; an empty range gives 0.
uint32_t byte_sum(const uint8_t* data, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += data[i];
    return sum;
}

}  // namespace gatecraft::compiler
