// SHA-256 through OpenSSL's one-shot digest: see sha256.h.
#include "report/sha256.h"

#include <openssl/evp.h>

#include "common/error.h"

namespace gatecraft::report {

std::string sha256_hex(std::span<const uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; anything else becomes a gatecraft::Error rather than a
    // partial digest.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw Error("SHA-256 could not be computed");
    }
    // Each byte becomes two lower-case digits, high nibble first; 0xA5 gives "a5".
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace gatecraft::report
