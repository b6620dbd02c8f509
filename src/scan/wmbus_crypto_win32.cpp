// AES-128-CBC decryption and AES-CMAC through Windows' CNG (bcrypt), so the
// Windows build needs no OpenSSL (see wmbus_crypto.h). CNG has AES but no
// CMAC: the CMAC is built on AES as RFC 4493 describes, its one block cipher
// call being a CBC encryption under a zero IV whose last block is the tag.
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/error.h"
#include "scan/wmbus_crypto.h"

namespace gatecraft::scan {
namespace {

// A CNG failure says which step failed, never which key was used.
[[noreturn]] void crypto_failure(const char* step) {
    throw Error(std::string("AES ") + step + " failed in the system's crypto library");
}

// The AES provider in CBC mode, opened once: opening costs more than a telegram.
BCRYPT_ALG_HANDLE aes_cbc_provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&h, BCRYPT_AES_ALGORITHM, nullptr, 0))) return h = nullptr;
        const wchar_t mode[] = BCRYPT_CHAIN_MODE_CBC;
        if (!BCRYPT_SUCCESS(BCryptSetProperty(h, BCRYPT_CHAINING_MODE, (PUCHAR)mode, sizeof mode, 0))) {
            BCryptCloseAlgorithmProvider(h, 0);
            return h = nullptr;
        }
        return h;
    }();
    return provider;
}

// A key object of one call, destroyed with it.
class AesKey {
public:
    explicit AesKey(const WirelessKey& key) {
        BCRYPT_ALG_HANDLE provider = aes_cbc_provider();
        if (!provider || !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(provider, &handle_, nullptr, 0,
                                                                    const_cast<PUCHAR>(key.data()),
                                                                    static_cast<ULONG>(key.size()), 0)))
            crypto_failure("set-up");
    }
    ~AesKey() { BCryptDestroyKey(handle_); }
    AesKey(const AesKey&) = delete;
    AesKey& operator=(const AesKey&) = delete;

    // CBC in place, no padding; CNG updates the IV it is given, so it gets a copy.
    void cbc(std::span<uint8_t> buffer, AesBlock iv, bool encrypt, const char* step) {
        ULONG written = 0;
        const ULONG size = static_cast<ULONG>(buffer.size());
        const NTSTATUS status =
            encrypt ? BCryptEncrypt(handle_, buffer.data(), size, nullptr, iv.data(), 16, buffer.data(), size,
                                    &written, 0)
                    : BCryptDecrypt(handle_, buffer.data(), size, nullptr, iv.data(), 16, buffer.data(), size,
                                    &written, 0);
        if (!BCRYPT_SUCCESS(status) || written != size) crypto_failure(step);
    }

private:
    BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// Doubling in GF(2^128): the subkey step of RFC 4493 (shift left, fold in 0x87).
AesBlock doubled(const AesBlock& block) {
    AesBlock out{};
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t next_top = i + 1 < 16 ? block[i + 1] >> 7 : 0;
        out[i] = static_cast<uint8_t>(block[i] << 1 | next_top);
    }
    if (block[0] & 0x80) out[15] ^= 0x87;
    return out;
}

}  // namespace

void aes_cbc_decrypt(const WirelessKey& key, const AesBlock& iv, std::span<uint8_t> buffer) {
    if (buffer.size() % 16 != 0) throw Error(std::string(kInvalidDecryptionSize));
    if (buffer.empty()) return;
    AesKey(key).cbc(buffer, iv, false, "decryption");
}

AesBlock aes_cmac(const WirelessKey& key, std::span<const uint8_t> message) {
    // A key object per chain: Wine's CNG carries the chaining state of one
    // call into the next on the same key when the IV given is the same.
    AesBlock l{};
    AesKey(key).cbc(l, AesBlock{}, true, "CMAC");
    const AesBlock k1 = doubled(l);
    const AesBlock k2 = doubled(k1);

    // The message in whole blocks; the last one completed with 80 00.. and
    // masked with K1 when it was whole, K2 when it was padded.
    const bool whole = !message.empty() && message.size() % 16 == 0;
    std::vector<uint8_t> blocks(message.begin(), message.end());
    if (!whole) {
        blocks.push_back(0x80);
        blocks.resize((blocks.size() + 15) / 16 * 16, 0x00);
    }
    const AesBlock& mask = whole ? k1 : k2;
    std::transform(mask.begin(), mask.end(), blocks.end() - 16, blocks.end() - 16,
                   [](uint8_t m, uint8_t b) { return static_cast<uint8_t>(m ^ b); });
    AesKey(key).cbc(blocks, AesBlock{}, true, "CMAC");
    AesBlock tag{};
    std::copy(blocks.end() - 16, blocks.end(), tag.begin());
    return tag;
}

}  // namespace gatecraft::scan
#endif  // _WIN32
