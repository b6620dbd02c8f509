// SHA-256 through Windows' CNG (bcrypt), for the build that links no
// OpenSSL: see sha256.h.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>

#include "common/error.h"
#include "report/sha256.h"

namespace gatecraft::report {

std::string sha256_hex(std::span<const uint8_t> bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        throw Error("SHA-256 could not be computed");
    }
    std::array<UCHAR, 32> digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // CNG takes at most 4 GiB a call; images are far smaller, but feed it in pieces all the same.
    for (size_t at = 0; ok && at < bytes.size(); at += 0x40000000) {
        const size_t piece = std::min<size_t>(bytes.size() - at, 0x40000000);
        ok = BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + at), static_cast<ULONG>(piece), 0));
    }
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) throw Error("SHA-256 could not be computed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (UCHAR b : digest) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

}  // namespace gatecraft::report
