// AES-128-CBC decryption and AES-CMAC through OpenSSL's EVP interfaces (see
// wmbus_crypto.h); the Windows build uses wmbus_crypto_win32.cpp instead.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <string>

#include "common/error.h"
#include "scan/wmbus_crypto.h"

namespace gatecraft::scan {
namespace {

// Fetched once: a fetch per telegram would cost more than the decryption.
EVP_CIPHER* cbc_cipher() {
    // Fetched once on first use and kept for the whole run. If the fetch fails, the null pointer
    // stays cached, so every later call reports a set-up failure instead of decrypting.
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return cipher;
}

EVP_MAC* cmac_algorithm() {
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    return mac;
}

// Deleters for unique_ptr, so a context is freed on every path, including the throw from
// crypto_failure.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// A libcrypto failure says which step failed, never which key was used.
[[noreturn]] void crypto_failure(const char* step) {
    throw Error(std::string("AES ") + step + " failed in the crypto library");
}

}  // namespace

void aes_cbc_decrypt(const WirelessKey& key, const AesBlock& iv, std::span<uint8_t> buffer) {
    // Size is checked before emptiness, so an empty buffer passes as zero whole blocks and returns
    // without touching the library.
    if (buffer.size() % 16 != 0) throw Error(std::string(kInvalidDecryptionSize));
    if (buffer.empty()) return;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || !cbc_cipher() || EVP_DecryptInit_ex2(ctx.get(), cbc_cipher(), key.data(), iv.data(), nullptr) != 1)
        crypto_failure("set-up");
    // Padding off: with padding on, DecryptUpdate would hold back the last block for a Final call,
    // and out_len would fall 16 short of the buffer.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int out_len = 0;
    // Decrypts in place. All bytes must come out in this one call (e.g. 32 in, 32 out), which is
    // why no EVP_DecryptFinal follows.
    if (EVP_DecryptUpdate(ctx.get(), buffer.data(), &out_len, buffer.data(), static_cast<int>(buffer.size())) != 1 ||
        static_cast<size_t>(out_len) != buffer.size())
        crypto_failure("decryption");
}

AesBlock aes_cmac(const WirelessKey& key, std::span<const uint8_t> message) {
    // A failed CMAC fetch leaves ctx null, which the check below turns into a CMAC failure.
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(cmac_algorithm() ? EVP_MAC_CTX_new(cmac_algorithm()) : nullptr);
    // A writable array because the parameter constructor takes a non-const char pointer; the
    // length 0 lets OpenSSL measure the string itself.
    char cipher_name[] = "AES-128-CBC";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher_name, 0),
        OSSL_PARAM_construct_end(),
    };
    AesBlock mac{};
    size_t mac_len = 0;
    // The tag must be exactly one AES block; any shorter result is a failure too.
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), message.data(), message.size()) != 1 ||
        EVP_MAC_final(ctx.get(), mac.data(), &mac_len, mac.size()) != 1 || mac_len != mac.size())
        crypto_failure("CMAC");
    return mac;
}

}  // namespace gatecraft::scan
