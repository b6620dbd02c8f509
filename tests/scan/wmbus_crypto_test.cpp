// AES-128 pieces checked against the published vectors (NIST SP 800-38A F.2.2
// for CBC, RFC 4493 for CMAC), and the telegram-level decryption on telegrams
// built by hand around those layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include "common/error.h"
#include "scan/wired_frame.h"
#include "scan/wmbus_crypto.h"
#include "scan/wmbus_telegram.h"

using namespace gatecraft::scan;

namespace {

std::vector<uint8_t> hex(std::string_view s) { return parse_hex_bytes(s).value(); }

template <size_t N>
std::array<uint8_t, N> hex_array(std::string_view s) {
    const auto v = hex(s);
    std::array<uint8_t, N> a{};
    std::copy_n(v.begin(), N, a.begin());
    return a;
}

const WirelessKey kNistKey = hex_array<16>("2b7e151628aed2a6abf7158809cf4f3c");

TEST(WirelessCrypto, CbcDecryptionNistVector) {
    const AesBlock iv = hex_array<16>("000102030405060708090a0b0c0d0e0f");
    auto buffer = hex("7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2");
    aes_cbc_decrypt(kNistKey, iv, buffer);
    EXPECT_EQ(buffer, hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"));
}

TEST(WirelessCrypto, BufferNotAMultipleOf16IsRefusedWithoutTouchingIt) {
    std::vector<uint8_t> buffer(17, 0xAB);
    try {
        aes_cbc_decrypt(kNistKey, AesBlock{}, buffer);
        FAIL() << "no error";
    } catch (const gatecraft::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid buffer size for decryption");
    }
    EXPECT_EQ(buffer, std::vector<uint8_t>(17, 0xAB));
}

TEST(WirelessCrypto, CmacRfc4493Vectors) {
    EXPECT_EQ(aes_cmac(kNistKey, {}), (hex_array<16>("bb1d6929e95937287fa37d129b756746")));
    EXPECT_EQ(aes_cmac(kNistKey, hex("6bc1bee22e409f96e93d7e117393172a")),
              (hex_array<16>("070a16b46b4d4144f79bdd9dd04a287c")));
}

TEST(WirelessCrypto, Mode7KeyIsTheCmacOverSixteenBytes) {
    // 00 | counter | identification | seven 07 bytes
    const std::array<uint8_t, 4> counter{0x11, 0x22, 0x33, 0x44};
    const std::array<uint8_t, 4> id{0x04, 0x43, 0x05, 0x43};
    EXPECT_EQ(derive_mode7_key(kNistKey, counter, id),
              aes_cmac(kNistKey, hex("00 11223344 04430543 07070707070707")));
}

// The meter's side: CBC encryption, only the tests need it, from the system's
// crypto library as the adapter under test uses it.
#ifdef _WIN32
std::vector<uint8_t> cbc_encrypt(const WirelessKey& key, AesBlock iv, std::vector<uint8_t> data) {
    BCRYPT_ALG_HANDLE aes = nullptr;
    BCRYPT_KEY_HANDLE k = nullptr;
    const wchar_t mode[] = BCRYPT_CHAIN_MODE_CBC;
    ULONG n = 0;
    EXPECT_TRUE(BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0)));
    BCryptSetProperty(aes, BCRYPT_CHAINING_MODE, (PUCHAR)mode, sizeof mode, 0);
    BCryptGenerateSymmetricKey(aes, &k, nullptr, 0, const_cast<PUCHAR>(key.data()), 16, 0);
    BCryptEncrypt(k, data.data(), static_cast<ULONG>(data.size()), nullptr, iv.data(), 16, data.data(),
                  static_cast<ULONG>(data.size()), &n, 0);
    BCryptDestroyKey(k);
    BCryptCloseAlgorithmProvider(aes, 0);
    return data;
}
#else
std::vector<uint8_t> cbc_encrypt(const WirelessKey& key, const AesBlock& iv, std::vector<uint8_t> data) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_EncryptUpdate(ctx, data.data(), &n, data.data(), static_cast<int>(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return data;
}
#endif

const WirelessKey kMeterKey = hex_array<16>("000102030405060708090A0B0C0D0E0F");
const std::vector<uint8_t> kPlain = hex("2F2F 04 13 39300000 2F2F2F2F2F2F2F2F");  // 12.345 m3

AesBlock iv_of(const std::vector<uint8_t>& address8, uint8_t access) {
    AesBlock iv{};
    std::copy_n(address8.begin(), 8, iv.begin());
    std::fill(iv.begin() + 8, iv.end(), access);
    return iv;
}

// Header + encrypted block; the L field set from the length.
std::vector<uint8_t> telegram(std::vector<uint8_t> header, const std::vector<uint8_t>& cipher) {
    header.insert(header.end(), cipher.begin(), cipher.end());
    header[0] = static_cast<uint8_t>(header.size() - 1);
    return header;
}

struct Mode5Case {
    const char* name;
    std::vector<uint8_t> header;  // L field 00, filled in
    std::vector<uint8_t> iv_address;
    uint8_t access;
    size_t data_at;
};

// Where each header puts the IV's address and access number:
//   8C: L C M M ID*4 ver type | 8C CC ACC | 7A ACC ST CW-lo CW-hi | data (18)
//   7A: L C M M ID*4 ver type | 7A ACC ST CW-lo CW-hi | data (15)
//   72: L C M M ID*4 ver type | 72 ID*4 M M ver type ACC ST CW-lo CW-hi | data (23)
const Mode5Case kMode5[] = {
    {"short ELL", hex("00 44 2D2C 78563412 01 07 8C 20 99 7A 55 00 10 05"), hex("2D2C 78563412 01 07"), 0x55, 18},
    {"short header", hex("00 44 2D2C 78563412 01 07 7A 55 00 10 05"), hex("2D2C 78563412 01 07"), 0x55, 15},
    {"long header", hex("00 44 AAAA 11111111 09 09 72 78563412 2D2C 01 07 55 00 10 05"),
     hex("2D2C 78563412 01 07"), 0x55, 23},
};

TEST(WirelessCrypto, Mode5DecryptsInPlaceWithTheHeadersIv) {
    for (const auto& c : kMode5) {
        SCOPED_TRACE(c.name);
        auto t = telegram(c.header, cbc_encrypt(kMeterKey, iv_of(c.iv_address, c.access), kPlain));
        EXPECT_EQ(decrypt_telegram(t, kMeterKey), DecryptOutcome::decrypted);
        EXPECT_EQ(std::vector<uint8_t>(t.begin() + static_cast<ptrdiff_t>(c.data_at), t.end()), kPlain);

        auto wrong = telegram(c.header, cbc_encrypt(kMeterKey, iv_of(c.iv_address, c.access), kPlain));
        const auto before = wrong;
        WirelessKey other = kMeterKey;
        other[15] ^= 1;
        EXPECT_EQ(decrypt_telegram(wrong, other), DecryptOutcome::not_marked);
        EXPECT_EQ(wrong, before) << "a wrong key leaves the telegram as received";

        // already marked (the module decrypted it): left alone
        auto plain = telegram(c.header, kPlain);
        EXPECT_EQ(decrypt_telegram(plain, kMeterKey), DecryptOutcome::not_encrypted_here);
    }
}

TEST(WirelessCrypto, BlockCountBeyondTheTelegramIsNotDecrypted) {
    auto header = kMode5[1].header;
    header[13] = 0x30;  // three blocks announced, one present
    auto t = telegram(header, cbc_encrypt(kMeterKey, iv_of(kMode5[1].iv_address, 0x55), kPlain));
    const auto before = t;
    EXPECT_EQ(decrypt_telegram(t, kMeterKey), DecryptOutcome::not_encrypted_here);
    EXPECT_EQ(t, before);
}

// Mode 7 behind a short ELL and an AFL with counter and an 8-byte MAC:
//   ... 8C CC ACC | 90 AFLL | FCL 00 2C | MCL 25 | MCR*4 | MAC*8 | 7A ACC ST CW-lo CW-hi CFE | data
std::vector<uint8_t> mode7_telegram(const WirelessKey& key) {
    const auto header = hex("00 44 2D2C 78563412 01 07 8C 20 99 90 0F 002C 25 01000000 0102030405060708"
                            " 7A 55 00 10 07 10");
    const std::array<uint8_t, 4> counter{1, 0, 0, 0};
    const std::array<uint8_t, 4> id{0x78, 0x56, 0x34, 0x12};
    return telegram(header, cbc_encrypt(derive_mode7_key(key, counter, id), AesBlock{}, kPlain));
}

TEST(WirelessCrypto, Mode7WalksTheLayerAndUsesTheDerivedKey) {
    auto t = mode7_telegram(kMeterKey);
    EXPECT_EQ(decrypt_telegram(t, kMeterKey), DecryptOutcome::decrypted);
    EXPECT_EQ(std::vector<uint8_t>(t.begin() + 36, t.end()), kPlain);
    const Readability r = readable_records(t);
    EXPECT_TRUE(r.readable);
    EXPECT_EQ(r.records_begin, 36u);

    WirelessKey other = kMeterKey;
    other[0] ^= 0x80;
    auto wrong = mode7_telegram(kMeterKey);
    EXPECT_EQ(decrypt_telegram(wrong, other), DecryptOutcome::mode7_failed);
}

TEST(WirelessCrypto, Mode7WrongKeyLeavesTheMeterUnchanged) {
    std::vector<TSlave_wMBus> meters;
    auto datagram = mode7_telegram(kMeterKey);
    datagram.push_back(0x00);
    datagram.push_back(0x40);  // Telit trailer
    EXPECT_EQ(take_in_telegram(datagram, TRadioModule::rmTelit, meters, {}).outcome, TakeIn::encrypted);
    meters[0].Enable_Key = true;
    meters[0].Key = kMeterKey;
    meters[0].Key[3] ^= 1;
    meters[0].RSSI = 5;
    EXPECT_EQ(take_in_telegram(datagram, TRadioModule::rmTelit, meters, {}).outcome, TakeIn::dropped_mode7);
    EXPECT_EQ(meters[0].RSSI, 5) << "a dropped telegram changes nothing";
    meters[0].Key = kMeterKey;
    EXPECT_EQ(take_in_telegram(datagram, TRadioModule::rmTelit, meters, {}).outcome, TakeIn::decoded);
    // 2F 2F | 04 13 value | eight 2F: the fillers stay as entries that are no real variables
    const auto& vars = meters[0].List_Var;
    ASSERT_EQ(vars.size(), 11u);
    EXPECT_FALSE(vars[0].Real_Wireless_Var);
    EXPECT_TRUE(vars[2].Real_Wireless_Var);
    EXPECT_DOUBLE_EQ(static_cast<double>(vars[2].scaled_value), 12.345);
}

}  // namespace
