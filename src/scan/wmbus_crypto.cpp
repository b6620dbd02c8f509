// The layer walk that finds the encrypted part of a telegram, and the mode 7
// key derivation. The AES pieces come from the system's crypto library:
// wmbus_crypto_openssl.cpp (OpenSSL) or wmbus_crypto_win32.cpp (CNG).
#include "scan/wmbus_crypto.h"

#include <algorithm>
#include <optional>

#include "common/error.h"

namespace gatecraft::scan {
namespace {

bool marked(std::span<const uint8_t> t, size_t at) {
    return at + 1 < t.size() && t[at] == 0x2F && t[at + 1] == 0x2F;
}

// Decrypts t[start, start+len) with `iv` when it lies inside the telegram;
// the plaintext replaces the ciphertext only when it starts with 2F 2F.
DecryptOutcome decrypt_region(std::span<uint8_t> t, size_t start, size_t len, const WirelessKey& key,
                              const AesBlock& iv) {
    if (len == 0 || start + len > t.size()) return DecryptOutcome::not_encrypted_here;
    std::array<uint8_t, 256> plain{};  // 15 blocks at most: a 4-bit block count
    if (len > plain.size()) return DecryptOutcome::not_encrypted_here;
    std::copy_n(t.begin() + static_cast<ptrdiff_t>(start), len, plain.begin());
    aes_cbc_decrypt(key, iv, std::span(plain.data(), len));
    if (plain[0] != 0x2F || plain[1] != 0x2F) return DecryptOutcome::not_marked;
    std::copy_n(plain.begin(), len, t.begin() + static_cast<ptrdiff_t>(start));
    return DecryptOutcome::decrypted;
}

// IV of mode 5: manufacturer, identification, version and device type as
// received, then eight copies of the access number.
AesBlock mode5_iv(std::span<const uint8_t> address8, uint8_t access_number) {
    AesBlock iv{};
    std::copy_n(address8.begin(), 8, iv.begin());
    std::fill(iv.begin() + 8, iv.end(), access_number);
    return iv;
}

// Mode 5 behind a short ELL: 8C | CC | ACC | 7A | ACC | ST | CW lo | CW hi | data (18)
DecryptOutcome mode5_behind_ell(std::span<uint8_t> t, const WirelessKey& key) {
    if (t.size() < 20 || t[13] != 0x7A || (t[17] & 0x05) != 0x05 || marked(t, 18))
        return DecryptOutcome::not_encrypted_here;
    return decrypt_region(t, 18, size_t(t[16] >> 4) * 16, key, mode5_iv(t.subspan(2, 8), t[14]));
}

// Mode 5 behind a short transport header: 7A | ACC | ST | CW lo | CW hi | data (15)
DecryptOutcome mode5_short_header(std::span<uint8_t> t, const WirelessKey& key) {
    if (t.size() < 17 || (t[14] & 0x0F) != 0x05 || marked(t, 15)) return DecryptOutcome::not_encrypted_here;
    return decrypt_region(t, 15, size_t(t[13] >> 4) * 16, key, mode5_iv(t.subspan(2, 8), t[11]));
}

// Mode 5 behind a long transport header:
// 72 | ID (11-14) | M (15-16) | ver | type | ACC (19) | ST | CW lo | CW hi (22) | data (23)
DecryptOutcome mode5_long_header(std::span<uint8_t> t, const WirelessKey& key) {
    if (t.size() < 25 || (t[22] & 0x0F) != 0x05 || marked(t, 23)) return DecryptOutcome::not_encrypted_here;
    std::array<uint8_t, 8> address{t[15], t[16], t[11], t[12], t[13], t[14], t[17], t[18]};
    return decrypt_region(t, 23, size_t(t[21] >> 4) * 16, key, mode5_iv(address, t[19]));
}

struct Mode7Layout {
    size_t ciphertext = 0;
    size_t length = 0;
    std::array<uint8_t, 4> counter{};
};

// MAC length by authentication type of the message control byte.
size_t mac_length(uint8_t auth_type) {
    switch (auth_type) {
        case 3: return 2;
        case 4: return 4;
        case 5: return 8;
        case 6: return 12;
        case 7: return 16;
        case 8: return 12;
        default: return 0;
    }
}

// Walks the authentication and fragmentation layer from byte 15:
//   FCL (2, LE) | MCL (bit 13) | KI 2 (bit 9) | MCR 4 (bit 11) | MAC (bit 10) | ML 2 (bit 12) | CI
std::optional<Mode7Layout> walk_mode7(std::span<const uint8_t> t) {
    if (t.size() < 17) return std::nullopt;
    const unsigned fcl = t[15] | (t[16] << 8);
    size_t at = 17;
    uint8_t auth_type = 0;
    Mode7Layout layout;
    if (fcl & 0x2000) {
        if (at >= t.size()) return std::nullopt;
        auth_type = t[at++] & 0x0F;
    }
    if (fcl & 0x0200) at += 2;
    if (fcl & 0x0800) {
        if (at + 4 > t.size()) return std::nullopt;
        std::copy_n(t.begin() + static_cast<ptrdiff_t>(at), 4, layout.counter.begin());
        at += 4;
    }
    if (fcl & 0x0400) at += mac_length(auth_type);
    if (fcl & 0x1000) at += 2;
    // transport CI | ACC | ST | CW lo | CW hi | CW extension | data
    if (at + 5 >= t.size() || t[at] != 0x7A) return std::nullopt;
    const uint8_t cw_low = t[at + 3];
    const uint8_t cw_high = t[at + 4];
    if ((cw_high & 0x1F) != 0x07) return std::nullopt;
    layout.ciphertext = at + ((cw_high & 0x20) ? 10 : 6);
    layout.length = size_t(cw_low >> 4) * 16;
    return layout;
}

// Mode 7 behind a short ELL and an AFL: 8C | CC | ACC | 90 | AFLL | AFL... | 7A ...
DecryptOutcome mode7(std::span<uint8_t> t, const WirelessKey& key) {
    if (t.size() < 16) return DecryptOutcome::not_encrypted_here;
    const size_t afll = t[14];
    const size_t ci = 15 + afll;
    if (ci + 4 >= t.size() || t[ci] != 0x7A || (t[ci + 4] & 0x07) != 0x07)
        return DecryptOutcome::not_encrypted_here;
    const auto layout = walk_mode7(t);
    if (!layout) return DecryptOutcome::mode7_failed;
    if (marked(t, layout->ciphertext)) return DecryptOutcome::not_encrypted_here;
    const WirelessKey derived =
        derive_mode7_key(key, layout->counter, std::span<const uint8_t, 4>(t.subspan(4, 4)));
    const DecryptOutcome outcome = decrypt_region(t, layout->ciphertext, layout->length, derived, AesBlock{});
    return outcome == DecryptOutcome::decrypted ? outcome : DecryptOutcome::mode7_failed;
}

}  // namespace

WirelessKey derive_mode7_key(const WirelessKey& meter_key, std::span<const uint8_t, 4> counter,
                             std::span<const uint8_t, 4> identification) {
    std::array<uint8_t, 16> input{};
    input[0] = 0x00;  // derivation constant of the encryption key (sender to receiver)
    std::copy(counter.begin(), counter.end(), input.begin() + 1);
    std::copy(identification.begin(), identification.end(), input.begin() + 5);
    std::fill(input.begin() + 9, input.end(), uint8_t{0x07});  // seven padding bytes
    return aes_cmac(meter_key, input);
}

DecryptOutcome decrypt_telegram(std::span<uint8_t> telegram, const WirelessKey& key) {
    if (telegram.size() < 11) return DecryptOutcome::not_encrypted_here;
    switch (telegram[10]) {
        case 0x8C:
            if (telegram.size() > 13 && telegram[13] == 0x7A) return mode5_behind_ell(telegram, key);
            if (telegram.size() > 13 && telegram[13] == 0x90) return mode7(telegram, key);
            return DecryptOutcome::not_encrypted_here;
        case 0x7A: return mode5_short_header(telegram, key);
        case 0x72: return mode5_long_header(telegram, key);
        default: return DecryptOutcome::not_encrypted_here;
    }
}

std::string_view decrypt_outcome_text(DecryptOutcome outcome) {
    switch (outcome) {
        case DecryptOutcome::not_encrypted_here: return "not decrypted by the program";
        case DecryptOutcome::decrypted: return "decrypted";
        case DecryptOutcome::not_marked: return "wrong key: the decrypted block does not start with 2F 2F";
        case DecryptOutcome::mode7_failed: return "mode 7 decryption failed: wrong key or a broken layer";
    }
    return "";
}

}  // namespace gatecraft::scan
