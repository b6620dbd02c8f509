// AES-128 for wireless M-Bus telegrams (OpenSSL libcrypto; CNG on Windows): CBC decryption of
// the encrypted part of a telegram, the AES-CMAC key derivation of security
// mode 7, and the decryption of one telegram in place by its layers.
// Keys never appear in error texts or logs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace gatecraft::scan {

using WirelessKey = std::array<uint8_t, 16>;
using AesBlock = std::array<uint8_t, 16>;

inline constexpr std::string_view kInvalidDecryptionSize = "Invalid buffer size for decryption";

// AES-128-CBC decryption in place without padding. A buffer whose length is
// not a multiple of 16 throws gatecraft::Error(kInvalidDecryptionSize).
void aes_cbc_decrypt(const WirelessKey& key, const AesBlock& iv, std::span<uint8_t> buffer);

// AES-CMAC of `message` under `key`.
AesBlock aes_cmac(const WirelessKey& key, std::span<const uint8_t> message);

// The mode 7 encryption key: CMAC under the meter key over 00, the message
// counter as received, the identification as received and seven bytes 07
// (16 bytes in all).
WirelessKey derive_mode7_key(const WirelessKey& meter_key, std::span<const uint8_t, 4> counter,
                             std::span<const uint8_t, 4> identification);

// What the decryption did to a telegram.
enum class DecryptOutcome : uint8_t {
    not_encrypted_here,  // no layer this program decrypts, or already marked 2F 2F
    decrypted,           // the plaintext starts with 2F 2F and replaced the ciphertext
    not_marked,          // decrypted, but the plaintext does not start with 2F 2F (wrong key)
    mode7_failed,        // mode 7: wrong key or a broken layer; the telegram is dropped
};

// Decrypts `telegram` (L field first, no module trailer) in place when the
// program decrypts its layers: mode 5 behind a short extended link layer,
// mode 7 behind extended link and authentication layers and, because the
// user entered the key, mode 5 behind a short (7A) or long (72) transport
// header. A region that runs past the telegram is not decrypted.
DecryptOutcome decrypt_telegram(std::span<uint8_t> telegram, const WirelessKey& key);

std::string_view decrypt_outcome_text(DecryptOutcome outcome);

}  // namespace gatecraft::scan
