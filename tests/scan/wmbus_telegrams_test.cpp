// Wireless telegrams through the capture's reception path with a module
// trailer added: readable ones decode and every total the row names appears
// here with the same number; keyed ones decrypt to 2F 2F. The repository's
// own telegrams (built with known keys by tools/telegramgen) always; the
// shared ones (recorded by another public decoder) too when they lie beside
// the repository.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scan/wired_frame.h"
#include "scan/wmbus_crypto.h"
#include "scan/wmbus_telegram.h"

namespace fs = std::filesystem;
using namespace gatecraft::scan;

namespace {

const fs::path kOwnTelegrams = fs::path(GATECRAFT_TEST_DATA) / "wmbus" / "telegrams.tsv";
const fs::path kModuleDatagrams = fs::path(GATECRAFT_TEST_DATA) / "wmbus" / "module_datagrams.tsv";
const fs::path kSharedTelegrams = fs::path(GATECRAFT_SHARED_TESTDATA) / "wmbus" / "telegrams.tsv";

struct Row {
    int line = 0;
    std::string id;
    std::string hex;
    std::string key;  // "NOKEY" or 32 hex digits
    std::vector<uint8_t> bytes;
    std::string security;
    std::string json;
};

std::vector<std::vector<std::string>> read_table(const fs::path& file) {
    std::vector<std::vector<std::string>> table;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) cells.push_back(cell);
        table.push_back(std::move(cells));
    }
    return table;
}

void read_rows(const fs::path& file, std::vector<Row>& rows) {
    std::ifstream in(file);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (++n == 1) continue;  // header
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
        if (f.size() < 6) continue;
        rows.push_back({n, f[0], f[2], f[1], parse_hex_bytes(f[2]).value_or(std::vector<uint8_t>{}), f[4], f[5]});
    }
}

// "total_m3": 398.773 and the like: the meter totals whose unit the key names.
std::map<std::string, double> named_totals(const std::string& json) {
    std::map<std::string, double> out;
    static const std::regex kTotal(R"re("(total_[a-z_]*?(m3|kwh|mwh|gj|wh))":\s*(-?[0-9.eE+-]+))re");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), kTotal); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = std::stod((*it)[3]);
    return out;
}

bool has_number(const std::vector<TVariable_MBus>& vars, double value) {
    for (const auto& v : vars) {
        const double ours = static_cast<double>(v.scaled_value);
        if (std::fabs(ours - value) <= 1e-6 * std::max(1.0, std::fabs(value))) return true;
        // kWh named by the other decoder, MWh/Wh/GJ here
        if (std::fabs(ours * 1000 - value) <= 1e-6 * std::max(1.0, std::fabs(value))) return true;
        if (std::fabs(ours / 1000 - value) <= 1e-6 * std::max(1.0, std::fabs(value))) return true;
        // GJ and J here, kWh there
        if (std::fabs(ours * 1e6 / 3600 - value) <= 1e-6 * std::max(1.0, std::fabs(value))) return true;
        if (std::fabs(ours / 3.6e6 - value) <= 1e-6 * std::max(1.0, std::fabs(value))) return true;
    }
    return false;
}

// The telegram as a module forwards it: Telit appends two bytes ending with
// the signal byte; RadioCrafts counts its one signal byte in the L field.
std::vector<uint8_t> with_trailer(std::vector<uint8_t> t, TRadioModule module, uint8_t rssi) {
    if (module == TRadioModule::rmTelit) {
        t.push_back(0x00);
    } else {
        t[0] = static_cast<uint8_t>(t[0] + 1);
    }
    t.push_back(rssi);
    return t;
}

WirelessKey key_of(const std::string& hex) {
    WirelessKey k{};
    const auto bytes = parse_hex_bytes(hex).value();
    std::copy(bytes.begin(), bytes.end(), k.begin());
    return k;
}

// Telegrams where the reception path, following its rules, does not give what
// the other decoder shows; keyed by the telegram's first bytes.
struct KnownDifference {
    std::string_view start;  // the telegram's first hex digits
    enum Kind { not_compared, dropped, link_identity, not_readable } kind;
    std::string_view reason;
};

constexpr KnownDifference kKnown[] = {
    {"6E4401068888888805077A", KnownDifference::not_compared,
     "records in the maker's own format, not DIF/VIF: the total is not among the records"},
    {"484433308372190004377296", KnownDifference::dropped,
     "recorded one byte shorter than its L field: dropped by the length rule"},
    {"3744411E0200009901377211", KnownDifference::dropped,
     "built one byte shorter than its L field: dropped by the length rule"},
    {"4B445A146450000002378C20", KnownDifference::link_identity,
     "behind an extended link layer the meter is identified by its link-layer address"},
    {"25442D2C46464646300C8D20", KnownDifference::not_readable,
     "a compact frame (CI 79) behind the long extended link layer is not readable"},
};

const KnownDifference* known(const std::string& hex) {
    for (const auto& k : kKnown)
        if (hex.rfind(k.start, 0) == 0) return &k;
    return nullptr;
}

class Telegrams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kOwnTelegrams)) << kOwnTelegrams;
        read_rows(kOwnTelegrams, rows);
        ASSERT_EQ(rows.size(), 11u);
        if (fs::exists(kSharedTelegrams)) read_rows(kSharedTelegrams, rows);
    }
    std::vector<Row> rows;
};

TEST_F(Telegrams, EveryTelegramThroughBothModules) {
    for (const Row& row : rows) {
        SCOPED_TRACE("line " + std::to_string(row.line) + " meter " + row.id);
        const KnownDifference* k = known(row.hex);
        if (k && k->kind == KnownDifference::dropped) {
            std::vector<TSlave_wMBus> meters;
            EXPECT_EQ(take_in_telegram(with_trailer(row.bytes, TRadioModule::rmTelit, 0), TRadioModule::rmTelit,
                                       meters, {}).outcome,
                      TakeIn::dropped_length);
            EXPECT_TRUE(meters.empty());
            continue;
        }
        ASSERT_EQ(row.bytes.size(), size_t{row.bytes[0]} + 1u);
        for (TRadioModule module : {TRadioModule::rmTelit, TRadioModule::rmRadioCrafts}) {
            std::vector<TSlave_wMBus> meters;
            if (row.key != "NOKEY") {
                // The key is entered for the meter after its first telegram.
                take_in_telegram(with_trailer(row.bytes, module, 0x40), module, meters, {});
                ASSERT_EQ(meters.size(), 1u);
                EXPECT_TRUE(meters[0].Cripted);
                meters[0].Enable_Key = true;
                meters[0].Key = key_of(row.key);
            }
            const auto r = take_in_telegram(with_trailer(row.bytes, module, 0x40), module, meters, {});
            ASSERT_EQ(meters.size(), 1u);
            const TSlave_wMBus& m = meters[0];
            EXPECT_EQ(identification_text(m.ALA_Address) == row.id,
                      !(k && k->kind == KnownDifference::link_identity));
            EXPECT_EQ(m.RSSI, module == TRadioModule::rmTelit ? -66 : 33);
            if (row.key != "NOKEY") {
                EXPECT_EQ(r.decryption, DecryptOutcome::decrypted);
            }
            if (k && k->kind == KnownDifference::not_readable) {
                EXPECT_EQ(r.outcome, TakeIn::encrypted) << k->reason;
                EXPECT_TRUE(m.Cripted);
                continue;
            }
            if (r.outcome != TakeIn::decoded) {
                ADD_FAILURE() << "not decoded, security " << row.security;
                continue;
            }
            EXPECT_FALSE(m.Cripted);
            EXPECT_FALSE(m.List_Var.empty());
            if (k && k->kind == KnownDifference::not_compared) continue;
            for (const auto& [name, value] : named_totals(row.json))
                EXPECT_TRUE(has_number(m.List_Var, value)) << name << " = " << value;
        }
    }
}

TEST_F(Telegrams, LongHeaderMode5DecryptsOnceItsLFieldIsRight) {
    for (Row row : rows) {
        const KnownDifference* k = known(row.hex);
        if (!k || k->kind != KnownDifference::dropped) continue;
        row.bytes[0] = static_cast<uint8_t>(row.bytes.size() - 1);
        std::vector<TSlave_wMBus> meters;
        auto datagram = with_trailer(row.bytes, TRadioModule::rmRadioCrafts, 0xF0);
        take_in_telegram(datagram, TRadioModule::rmRadioCrafts, meters, {});
        ASSERT_EQ(meters.size(), 1u);
        EXPECT_TRUE(meters[0].Cripted);
        EXPECT_EQ(meters[0].RSSI, -7);  // F0 = -16, halved, plus 1
        meters[0].Enable_Key = true;
        meters[0].Key = key_of(row.key);
        const auto r = take_in_telegram(datagram, TRadioModule::rmRadioCrafts, meters, {});
        EXPECT_EQ(r.decryption, DecryptOutcome::decrypted);
        EXPECT_EQ(r.outcome, TakeIn::decoded);
        EXPECT_EQ(identification_text(meters[0].ALA_Address), row.id);
        return;
    }
    FAIL() << "the long-header keyed telegram one byte short of its L field is not in the data";
}

// The generator's datagrams as each module forwards them (its trailer built
// apart from the helper above): every one is a telegram of its module, shows
// the signal strength the generator chose, names its meter, and decodes
// unless it still needs its key.
TEST_F(Telegrams, ModuleDatagramsShowTheirMeterAndSignalStrength) {
    std::map<std::string, std::string> key_of_meter;
    for (const Row& row : rows) key_of_meter[row.id] = row.key;
    const auto datagrams = read_table(kModuleDatagrams);
    ASSERT_EQ(datagrams.size(), 20u);
    for (const auto& cells : datagrams) {
        ASSERT_EQ(cells.size(), 4u);
        SCOPED_TRACE(cells[0] + " " + cells[1]);
        const TRadioModule module = cells[1] == "telit" ? TRadioModule::rmTelit : TRadioModule::rmRadioCrafts;
        const auto bytes = parse_hex_bytes(cells[3]).value();
        EXPECT_TRUE(is_module_telegram(bytes, module));
        EXPECT_FALSE(is_module_telegram(bytes, module == TRadioModule::rmTelit ? TRadioModule::rmRadioCrafts
                                                                               : TRadioModule::rmTelit));
        std::vector<TSlave_wMBus> meters;
        const auto r = take_in_telegram(bytes, module, meters, {});
        ASSERT_EQ(meters.size(), 1u);
        EXPECT_EQ(identification_text(meters[0].ALA_Address), cells[0]);
        EXPECT_EQ(meters[0].RSSI, std::stoi(cells[2]));
        EXPECT_EQ(r.outcome, key_of_meter[cells[0]] == "NOKEY" ? TakeIn::decoded : TakeIn::encrypted);
    }
}

}  // namespace
