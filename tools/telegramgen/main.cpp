// gatecraft-telegramgen OUTPUT_FOLDER
//
// Builds the repository's own wireless M-Bus telegrams, the kinds a site sends:
// plain ones behind a short (7A) and a long (72) transport header, mode 5
// (AES-CBC) ones with known keys, mode 7 ones behind an authentication layer
// (key derived by AES-CMAC), ones behind short (8C) and long (8D) extended
// link layers, "marked" ones as a module delivers them once their key is
// loaded, and one recorded a byte short of its L field. Writes:
//   telegrams.tsv         one telegram a line (L field first, no trailer), with
//                         its meter, key and the totals it carries
//   module_datagrams.tsv  the same telegrams as each radio module forwards them,
//                         with the module's trailer and the signal strength
//                         the program should show
// Everything is fixed (identities, access numbers, counters, keys), so the
// output is the same on every run and tests compare it with the stored files.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint8_t, 16>;

[[noreturn]] void fail(const std::string& what) {
    std::cerr << "gatecraft-telegramgen: " << what << "\n";
    std::exit(1);
}

// --- AES on OpenSSL ---------------------------------------------------------

Bytes aes_cbc_encrypt(const Key& key, const std::array<uint8_t, 16>& iv, const Bytes& plain) {
    if (plain.size() % 16 != 0) fail("plaintext is not whole blocks");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(plain.size() + 16);
    int n = 0, tail = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1 ||
        EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, out.data() + n, &tail) != 1)
        fail("AES-CBC encryption failed");
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

Key aes_cmac(const Key& key, const Bytes& message) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    char cipher[] = "AES-128-CBC";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0),
                                 OSSL_PARAM_construct_end()};
    Key out{};
    size_t len = 0;
    if (!ctx || EVP_MAC_init(ctx, key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx, message.data(), message.size()) != 1 ||
        EVP_MAC_final(ctx, out.data(), &len, out.size()) != 1 || len != out.size())
        fail("AES-CMAC failed");
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return out;
}

// --- Telegram pieces --------------------------------------------------------

struct Address {
    const char* maker;   // three letters
    const char* id;      // eight digits
    uint8_t version;
    uint8_t type;        // device type: 03 gas, 04 heat, 07 water, 02 electricity, 37 radio adapter
};

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes maker_bytes(const char* m) {
    const unsigned code = ((m[0] - 64u) << 10) | ((m[1] - 64u) << 5) | (m[2] - 64u);
    return {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)};
}

// "12345678" as sent: BCD, least significant byte first.
Bytes id_bytes(const char* id) {
    Bytes out;
    for (int i = 6; i >= 0; i -= 2)
        out.push_back(static_cast<uint8_t>(((id[i] - '0') << 4) | (id[i + 1] - '0')));
    return out;
}

// M(2) A(4) version type: the link header's order.
Bytes link_address(const Address& a) {
    Bytes out = maker_bytes(a.maker);
    append(out, id_bytes(a.id));
    out.push_back(a.version);
    out.push_back(a.type);
    return out;
}

// A(4) M(2) version type: the long transport header's order.
Bytes transport_address(const Address& a) {
    Bytes out = id_bytes(a.id);
    append(out, maker_bytes(a.maker));
    out.push_back(a.version);
    out.push_back(a.type);
    return out;
}

// Records padded with idle fillers (2F) to whole AES blocks, led by the 2F 2F
// that tells a right key from a wrong one.
Bytes marked_plaintext(const Bytes& records) {
    Bytes out{0x2F, 0x2F};
    append(out, records);
    while (out.size() % 16 != 0) out.push_back(0x2F);
    return out;
}

uint8_t block_count(const Bytes& payload) { return static_cast<uint8_t>((payload.size() / 16) << 4); }

// Mode 5: IV of the meter's address and eight copies of the access number.
Bytes mode5(const Key& key, const Bytes& address8, uint8_t access, const Bytes& plain) {
    std::array<uint8_t, 16> iv{};
    std::copy(address8.begin(), address8.end(), iv.begin());
    std::fill(iv.begin() + 8, iv.end(), access);
    return aes_cbc_encrypt(key, iv, plain);
}

// Mode 7 keys: CMAC under the meter key over the derivation constant (00
// encryption, 01 MAC), the counter and the identification as sent, 07 padding.
Key mode7_key(const Key& key, uint8_t constant, const Bytes& counter, const Bytes& id) {
    Bytes input{constant};
    append(input, counter);
    append(input, id);
    input.resize(16, 0x07);
    return aes_cmac(key, input);
}

// CRC-16 of the wireless standard (polynomial 3D65, complemented).
uint16_t crc16_en13757(const Bytes& data) {
    uint16_t crc = 0;
    for (uint8_t b : data) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x3D65 : crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

Bytes with_l_field(uint8_t c_field, const Address& link, const Bytes& rest) {
    Bytes body{c_field};
    append(body, link_address(link));
    append(body, rest);
    if (body.size() > 255) fail("telegram longer than an L field counts");
    Bytes out{static_cast<uint8_t>(body.size())};
    append(out, body);
    return out;
}

// --- The meters -------------------------------------------------------------

Key key_of(uint8_t first) {
    Key k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(first + 0x11 * i);
    return k;
}

// Records (DIF VIF data), the values named in each row's expected totals.
// 0C 13: volume, 8 BCD digits, 0.001 m3 | 04 6D: date and time (type F) |
// 02 FD 17: error flags | 44 13: volume at storage 1, 32-bit, 0.001 m3
Bytes water_records(uint32_t bcd_volume, uint32_t previous_litres) {
    Bytes r{0x0C, 0x13};
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(bcd_volume >> (8 * i)));
    append(r, {0x04, 0x6D, 0x1E, 0x08, 0x4E, 0x33});  // 14/03/26 08:30
    append(r, {0x02, 0xFD, 0x17, 0x00, 0x00});
    r.push_back(0x44);
    r.push_back(0x13);
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(previous_litres >> (8 * i)));
    return r;
}

// 04 06: energy, 32-bit, kWh | 04 13: volume, 0.001 m3 | 02 5B / 02 5F: flow
// and return temperature, whole degrees | 02 2B: power, W
Bytes heat_records(uint32_t kwh, uint32_t litres) {
    Bytes r{0x04, 0x06};
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(kwh >> (8 * i)));
    r.push_back(0x04);
    r.push_back(0x13);
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(litres >> (8 * i)));
    append(r, {0x02, 0x5B, 0x41, 0x00, 0x02, 0x5F, 0x28, 0x00, 0x02, 0x2B, 0xE8, 0x03});
    return r;
}

struct Row {
    std::string id;
    std::string key;  // 32 hex digits or NOKEY
    Bytes telegram;
    std::string ci_chain;
    std::string security;
    std::string expected;
    std::string source;
    bool forwarded = true;  // false: not a telegram of either module (length fault)
};

std::string hex(const Bytes& b) {
    std::string out;
    char buf[3];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X", x);
        out += buf;
    }
    return out;
}

std::string hex(const Key& k) { return hex(Bytes(k.begin(), k.end())); }

constexpr uint8_t kSend = 0x44;  // C field: SND_NR, a meter's periodic telegram

// Short transport header: 7A ACC ST CW(2) records.
Row short_header(const Address& a, const Bytes& records, const Key* key, bool marked, std::string expected,
                 std::string source) {
    const uint8_t access = 0x21;
    Bytes rest{0x7A, access, 0x00};
    if (key || marked) {
        const Bytes plain = marked_plaintext(records);
        append(rest, {block_count(plain), 0x05});
        append(rest, marked ? plain : mode5(*key, link_address(a), access, plain));
    } else {
        append(rest, {0x00, 0x00});
        append(rest, records);
    }
    return {a.id, key ? hex(*key) : "NOKEY", with_l_field(kSend, a, rest), "7A",
            key ? "5" : marked ? "5 (pre-decrypted: 2F2F plaintext behind encrypted header, NOKEY)" : "0",
            std::move(expected), std::move(source)};
}

// Long transport header behind a radio adapter's link address:
// 72 A(4) M(2) ver type ACC ST CW(2) records.
Row long_header(const Address& adapter, const Address& meter, const Bytes& records, const Key* key,
                std::string expected, std::string source) {
    const uint8_t access = 0x5C;
    Bytes rest{0x72};
    append(rest, transport_address(meter));
    append(rest, {access, 0x00});
    if (key) {
        const Bytes plain = marked_plaintext(records);
        append(rest, {block_count(plain), 0x05});
        append(rest, mode5(*key, link_address(meter), access, plain));
    } else {
        append(rest, {0x00, 0x00});
        append(rest, records);
    }
    return {meter.id, key ? hex(*key) : "NOKEY", with_l_field(kSend, adapter, rest), "72", key ? "5" : "0",
            std::move(expected), std::move(source)};
}

// Short extended link layer: 8C CC ACC, then a short transport header.
Row behind_short_ell(const Address& a, const Bytes& records, const Key* key, std::string expected,
                     std::string source) {
    const uint8_t access = 0x3B;
    Bytes rest{0x8C, 0x20, access, 0x7A, access, 0x00};
    if (key) {
        const Bytes plain = marked_plaintext(records);
        append(rest, {block_count(plain), 0x05});
        append(rest, mode5(*key, link_address(a), access, plain));
    } else {
        append(rest, {0x00, 0x00});
        append(rest, records);
    }
    return {a.id, key ? hex(*key) : "NOKEY", with_l_field(kSend, a, rest), "8C-7A", key ? "5" : "0",
            std::move(expected), std::move(source)};
}

// Mode 7: 8C CC ACC | 90 AFLL FCL(2) MCL MCR(4) MAC(8) | 7A ACC ST CW(2) CW-ext | ciphertext.
// The MAC is computed as a meter computes it (the program does not check it).
Row mode7(const Address& a, const Bytes& records, const Key* key, std::string expected, std::string source) {
    const uint8_t access = 0x6A;
    const Bytes counter{0x0A, 0x01, 0x00, 0x00};
    const Bytes plain = marked_plaintext(records);
    const Bytes id = id_bytes(a.id);
    Bytes transport{0x7A, access, 0x00, block_count(plain), 0x07, 0x10};
    append(transport, key ? aes_cbc_encrypt(mode7_key(*key, 0x00, counter, id), {}, plain) : plain);
    const uint8_t mcl = 0x25;  // authentication type 5: 8-byte AES-CMAC
    Bytes mac_input{mcl};
    append(mac_input, counter);
    append(mac_input, transport);
    const Key mac = key ? aes_cmac(mode7_key(*key, 0x01, counter, id), mac_input) : Key{};
    Bytes rest{0x8C, 0x20, access, 0x90, 0x0F, 0x00, 0x2C, mcl};  // FCL 2C00: MCL, MCR and MAC present
    append(rest, counter);
    append(rest, Bytes(mac.begin(), mac.begin() + 8));
    append(rest, transport);
    return {a.id, key ? hex(*key) : "NOKEY", with_l_field(kSend, a, rest), "8C-90-7A",
            key ? "7" : "7 (pre-decrypted: 2F2F plaintext behind encrypted header, NOKEY)", std::move(expected),
            std::move(source)};
}

// Long extended link layer: 8D CC ACC SN(4) payload CRC(2) | 7A ... records.
// The session number says AES-CTR; the payload is plain, as the module
// delivers it once it decrypted the layer.
Row behind_long_ell(const Address& a, const Bytes& records, std::string expected, std::string source) {
    const uint8_t access = 0x4D;
    Bytes payload{0x7A, access, 0x00, 0x00, 0x00};
    append(payload, records);
    const uint16_t crc = crc16_en13757(payload);
    Bytes rest{0x8D, 0x20, access, 0x03, 0x00, 0x00, 0x20, static_cast<uint8_t>(crc >> 8),
               static_cast<uint8_t>(crc & 0xFF)};
    append(rest, payload);
    return {a.id, "NOKEY", with_l_field(kSend, a, rest), "8D(ELL-II, SN+PLCRC)",
            "ELL AES-CTR (payload already plain, NOKEY)", std::move(expected), std::move(source)};
}

std::vector<Row> rows() {
    const Key k3 = key_of(0x03), k4 = key_of(0x04), k7 = key_of(0x07), k8 = key_of(0x08), k11 = key_of(0x0B);
    const Address adapter{"GRA", "99000002", 0x01, 0x37};
    std::vector<Row> out;
    out.push_back(short_header({"GWA", "11220001", 0x01, 0x07}, water_records(0x01234567, 1200001), nullptr, false,
                               R"({"total_m3":1234.567,"previous_m3":1200.001})", "plain water meter"));
    out.push_back(long_header(adapter, {"GHE", "11220002", 0x02, 0x04}, heat_records(12345, 1000000), nullptr,
                              R"({"total_kwh":12345,"total_m3":1000})", "plain heat meter behind a radio adapter"));
    out.push_back(short_header({"GWA", "11220003", 0x01, 0x07}, water_records(0x05678901, 5600000), &k3, false,
                               R"({"total_m3":5678.901})", "mode 5 water meter"));
    out.push_back(long_header(adapter, {"GHE", "11220004", 0x02, 0x04}, heat_records(23456, 2000500), &k4,
                              R"({"total_kwh":23456,"total_m3":2000.5})", "mode 5 heat meter, long header"));
    out.push_back(short_header({"GWA", "11220005", 0x01, 0x07}, water_records(0x00042195, 40000), nullptr, true,
                               R"({"total_m3":42.195})", "mode 5 water meter as the module delivers it"));
    out.push_back(behind_short_ell({"GGA", "11220006", 0x03, 0x03}, water_records(0x03141592, 3100000), nullptr,
                                   R"({"total_m3":3141.592})", "plain gas meter behind a short ELL"));
    out.push_back(behind_short_ell({"GHE", "11220007", 0x02, 0x04}, heat_records(549876, 7654321), &k7,
                                   R"({"total_kwh":549876,"total_m3":7654.321})", "mode 5 heat meter behind a short ELL"));
    out.push_back(mode7({"GWA", "11220008", 0x01, 0x07}, water_records(0x02718281, 2700000), &k8,
                        R"({"total_m3":2718.281})", "mode 7 water meter"));
    out.push_back(mode7({"GWA", "11220009", 0x01, 0x07}, water_records(0x00161803, 160000), nullptr,
                        R"({"total_m3":161.803})", "mode 7 water meter as the module delivers it"));
    out.push_back(behind_long_ell({"GHE", "11220010", 0x02, 0x04}, heat_records(98765, 4321000),
                                  R"({"total_kwh":98765,"total_m3":4321})", "heat meter behind a long ELL"));
    Row short_of_l = long_header(adapter, {"GHE", "11220011", 0x02, 0x04}, heat_records(777, 77000), &k11,
                                 R"({"total_kwh":777,"total_m3":77})",
                                 "mode 5 heat meter, recorded one byte short of its L field");
    short_of_l.telegram[0] = static_cast<uint8_t>(short_of_l.telegram[0] + 1);
    short_of_l.forwarded = false;
    out.push_back(std::move(short_of_l));
    for (Row& r : out) r.source = "gatecraft-telegramgen: " + r.source;
    return out;
}

// The telegram as a module forwards it and the strength the program shows:
// Telit appends 00 and its signal byte r (strength -r-2); RadioCrafts counts
// its one signal byte r in the L field (strength r/2+1, r signed).
Bytes telit(Bytes t, int strength) {
    t.push_back(0x00);
    t.push_back(static_cast<uint8_t>(-strength - 2));
    return t;
}

Bytes radiocrafts(Bytes t, int strength) {
    t[0] = static_cast<uint8_t>(t[0] + 1);
    t.push_back(static_cast<uint8_t>(static_cast<int8_t>((strength - 1) * 2)));
    return t;
}

void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gatecraft-telegramgen OUTPUT_FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::string telegrams = "meter_id\tkey\ttelegram_hex\tci_chain\tsecurity_mode\texpected_json\tsource\n";
    std::string datagrams = "meter_id\tmodule\trssi_dbm\tdatagram_hex\n";
    int n = 0;
    for (const Row& r : rows()) {
        telegrams += r.id + "\t" + r.key + "\t" + hex(r.telegram) + "\t" + r.ci_chain + "\t" + r.security + "\t" +
                     r.expected + "\t" + r.source + "\n";
        if (!r.forwarded) continue;
        const int telit_strength = -60 - n, radiocrafts_strength = -30 - 3 * n;
        ++n;
        datagrams += r.id + "\ttelit\t" + std::to_string(telit_strength) + "\t" + hex(telit(r.telegram, telit_strength)) + "\n";
        datagrams += r.id + "\tradiocrafts\t" + std::to_string(radiocrafts_strength) + "\t" +
                     hex(radiocrafts(r.telegram, radiocrafts_strength)) + "\n";
    }
    write(folder + "/telegrams.tsv", telegrams);
    write(folder + "/module_datagrams.tsv", datagrams);
    return 0;
}
