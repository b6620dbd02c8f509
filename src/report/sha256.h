// The SHA-256 digest of the images the report lists, so an installer can
// prove which bytes were written. One small function: the build picks its
// implementation (OpenSSL, or CNG on Windows), a platform without them swaps this file's
// source, not its callers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace gatecraft::report {

// 64 lower-case hex digits.
std::string sha256_hex(std::span<const uint8_t> bytes);

}  // namespace gatecraft::report
