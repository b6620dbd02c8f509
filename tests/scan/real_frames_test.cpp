// Real meters' frames (the repository's curated set, and the larger shared
// corpus when it lies beside the repository): every good frame decodes record
// by record like the reference decoder's normalised output, except the
// listed, explained cases; every bad frame decodes without reading out of
// bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/utf8_path.h"
#include "scan/wired_frame.h"
#include "../support/temp_folder.h"

namespace fs = std::filesystem;
using namespace gatecraft::scan;

namespace {

// A folder of frames and how many good and bad ones it holds, so a frame that
// goes missing shows.
struct Corpus {
    fs::path folder;
    int good;
    int bad;
};

// The repository's own frames always; the shared corpus as an extra when present.
std::vector<Corpus> corpora() {
    std::vector<Corpus> out{{fs::path(GATECRAFT_TEST_DATA) / "mbus-frames", 27, 10}};
    const fs::path shared = fs::path(GATECRAFT_SHARED_TESTDATA) / "mbus-frames";
    if (fs::exists(shared / "good")) out.push_back({shared, 40, 10});
    else std::cout << "[ real frames ] no shared corpus at " << gatecraft::utf8_from_path(shared) << ": the repository's frames only\n";
    return out;
}

using gatecraft::testing::read_file;

struct Reference {
    std::string function;
    long long storage = 0;
    std::optional<long long> tariff, device;
    std::string quantity, value;
};

std::vector<Reference> read_reference(const fs::path& p) {
    pugi::xml_document doc;
    std::vector<Reference> out;
    if (!doc.load_file(p.c_str())) return out;
    for (auto r : doc.child("MBusData").children("DataRecord")) {
        Reference ref;
        ref.function = r.child_value("Function");
        ref.storage = std::atoll(r.child_value("StorageNumber"));
        if (r.child("Tariff")) ref.tariff = std::atoll(r.child_value("Tariff"));
        if (r.child("Device")) ref.device = std::atoll(r.child_value("Device"));
        ref.quantity = r.child_value("Quantity");
        ref.value = r.child_value("Value");
        out.push_back(ref);
    }
    return out;
}

std::optional<double> as_number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return v;
}

int function_code(const std::string& f) {
    if (f == "Instantaneous value") return 0;
    if (f == "Maximum value") return 1;
    if (f == "Minimum value") return 2;
    if (f == "Value during error state") return 3;
    return -1;
}

// Records where this decoder, following its tables, legitimately differs from
// the reference: record index of the reference's list (-1 for a record that
// only this decoder keeps, with `ours` its index here).
struct KnownDifference {
    std::string_view frame;
    int theirs;
    int ours;
    std::string_view reason;
};

constexpr KnownDifference kKnown[] = {
    // 0C 7B 02 03 00 00: VIF 7B without its extension bit names no FB entry.
    {"sen_pollutherm", -1, 2,
     "VIF 7B without a VIFE: kept here (type 19, no text), dropped there"},
    // 3C 2B BD EB DD DD and 3B 3B BD EB DD: error-state records whose BCD has the
    // digits A-E, which mean "invalid"; the digit values differ by decoder.
    {"ELS_Elster-F96-Plus", 4, 4, "BCD digits A-E (invalid value marker) read as their nibble values"},
    {"ELS_Elster-F96-Plus", 5, 5, "BCD digits A-E (invalid value marker) read as their nibble values"},
};

const KnownDifference* known(std::string_view frame, int theirs, int ours) {
    for (const auto& k : kKnown) {
        if (k.frame == frame && k.theirs == theirs && (theirs >= 0 || k.ours == ours)) return &k;
    }
    return nullptr;
}

bool close(double a, double b) {
    // The reference prints values with six decimals.
    return std::fabs(a - b) <= std::max(1e-9 * std::max(std::fabs(a), std::fabs(b)), 5e-7);
}

// The reference converts durations to seconds and FB energies to Wh; here they
// stay in the unit of the VIF. Returns the reason when that explains the value.
std::optional<std::string> unit_conversion(const TVariable_MBus& v, double theirs) {
    const std::string& d = v.Desc_Type_Data;
    const double ours = static_cast<double>(v.scaled_value);
    auto ends_with = [&](std::string_view s) { return d.size() >= s.size() && d.compare(d.size() - s.size(), s.size(), s) == 0; };
    if (ends_with("Minutes") && close(ours * 60, theirs)) return "duration in minutes here, seconds there";
    if (ends_with("Hours") && close(ours * 3600, theirs)) return "duration in hours here, seconds there";
    if (ends_with("Days") && close(ours * 86400, theirs)) return "duration in days here, seconds there";
    if (d == "Energy MWh" && close(ours * 1e6, theirs)) return "energy in MWh here, Wh there";
    return std::nullopt;
}

// Whether "2011-01-05T15:26:00Z" is the date this system writes as
// "05/01/11 15:26" (type F, no seconds) or "[weekday ]05/01/11 15:26:00"
// (type I); the year is the meter's count from 2000.
bool same_date(const std::string& ours, const std::string& iso) {
    if (iso.size() < 10) return false;
    std::string date = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" +
                       std::to_string(std::atoi(iso.substr(0, 4).c_str()) - 2000);
    if (date.size() == 7) date.insert(6, "0");
    if (iso.size() < 19) return ours == date;
    for (const std::string& candidate : {date + " " + iso.substr(11, 5), date + " " + iso.substr(11, 8)}) {
        if (ours == candidate) return true;
        for (const char* day : {"Monday ", "Tuesday ", "Wednesday ", "Thursday ", "Friday ", "Saturday ", "Sunday "})
            if (ours == day + candidate) return true;
    }
    return false;
}

void compare_good_frames(const Corpus& corpus) {
    const fs::path& folder = corpus.folder;
    SCOPED_TRACE(gatecraft::utf8_from_path(folder));
    int compared = 0, equal = 0;
    std::map<std::string, int> explained;
    std::vector<std::string> faults;
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(folder / "good")) {
        if (entry.path().extension() != ".hex") continue;
        ++frames;
        const std::string name = entry.path().stem().string();
        const auto bytes = parse_hex_bytes(read_file(entry.path()));
        ASSERT_TRUE(bytes) << name;
        EXPECT_TRUE(check_long_frame(*bytes).empty()) << name;
        std::vector<TSlave_MBus> slaves;
        decode_wired_answer(*bytes, slaves);
        const auto& ours = slaves[0].List_Var;
        const auto theirs = read_reference(fs::path(entry.path()).replace_extension(".norm.xml"));

        size_t o = 0;
        for (size_t t = 0; t < theirs.size(); ++t) {
            const Reference& ref = theirs[t];
            ++compared;
            const std::string where = name + " record " + std::to_string(t);
            if (function_code(ref.function) < 0) {
                explained["manufacturer-specific data (DIF 0F/1F): a dump there, the end of "
                          "the frame's records here"]++;
                continue;
            }
            while (o < ours.size()) {
                const KnownDifference* only_here = known(name, -1, static_cast<int>(o));
                if (!only_here) break;
                explained[std::string(only_here->reason)]++;
                ++o;
            }
            if (o >= ours.size()) {
                faults.push_back(where + ": missing here");
                continue;
            }
            const TVariable_MBus& v = ours[o++];
            std::string diff;
            if (v.function_fild != function_code(ref.function)) diff += " function";
            if (v.storage_number != ref.storage) diff += " storage";
            if (ref.tariff && v.tarif != *ref.tariff) diff += " tariff";
            if (ref.device && v.device != *ref.device) diff += " subunit";
            std::string reason;
            if (const auto number = as_number(ref.value); !number) {
                if (ref.quantity.rfind("Time point", 0) == 0 &&
                    same_date(v.ValueStr, ref.value)) {
                    reason = "same date, written day/month/year here, ISO 8601 there";
                } else if (v.ValueStr != ref.value) {
                    diff += " text(" + v.ValueStr + " here, " + ref.value + " there)";
                }
            } else if (!close(static_cast<double>(v.scaled_value), *number)) {
                if (const auto conversion = unit_conversion(v, *number)) {
                    reason = *conversion;
                } else if (const KnownDifference* k = known(name, static_cast<int>(t), 0)) {
                    reason = k->reason;
                } else {
                    std::ostringstream s;
                    s.precision(15);
                    s << " value(" << static_cast<double>(v.scaled_value) << " here, " << *number
                      << " there, " << v.Desc_Type_Data << " / " << ref.quantity << ")";
                    diff += s.str();
                }
            }
            if (!diff.empty()) {
                faults.push_back(where + ":" + diff);
            } else if (!reason.empty()) {
                explained[reason]++;
            } else {
                ++equal;
            }
        }
        if (o != ours.size())
            faults.push_back(name + ": " + std::to_string(ours.size() - o) + " extra records here");
    }
    EXPECT_EQ(frames, corpus.good);
    std::cout << "[ real frames ] " << gatecraft::utf8_from_path(folder) << ": " << frames << " frames, " << compared << " records compared, "
              << equal << " equal\n";
    for (const auto& [reason, n] : explained) std::cout << "[ differing   ] " << n << " x " << reason << "\n";
    for (const auto& f : faults) ADD_FAILURE() << f;
}

}  // namespace

TEST(RealFrames, GoodFramesMatchTheReferenceRecordByRecord) {
    for (const Corpus& corpus : corpora()) compare_good_frames(corpus);
}

// Truncated and malformed frames: each decodes what it holds and stops. The
// record area is copied to an exactly sized buffer so AddressSanitizer sees
// any read past its end.
namespace {

void decode_bad_frames(const Corpus& corpus) {
    const fs::path& folder = corpus.folder;
    SCOPED_TRACE(gatecraft::utf8_from_path(folder));
    struct Expected {
        const char* name;
        size_t records;
        DecodeStop stop;
    };
    // premature_end_of_data1: 03 13 15 31 00 | DA 02 3B 13 01 | 8B 60 04 (no data)
    // premature_end_of_vif1:  the same, cut after the DIFE 60
    // premature_end_of_var_vif1: 01 FD 1B 00 | 02 FC 03 ..| 22 FC 03 ..| 12 FC 13 (19 characters announced)
    const Expected expected[] = {
        {"premature_end_of_data1", 2, DecodeStop::truncated_record},
        {"premature_end_of_vif1", 2, DecodeStop::truncated_record},
        {"premature_end_of_var_vif1", 3, DecodeStop::truncated_record},
    };
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder / "bad")) {
        ++files;
        const std::string name = entry.path().stem().string();
        const auto bytes = parse_hex_bytes(read_file(entry.path()));
        ASSERT_TRUE(bytes) << name;
        const auto area = wired_record_area(*bytes);
        const std::vector<uint8_t> records(area.begin(), area.end());
        std::vector<TVariable_MBus> list;
        const auto result = decode_record_list(records, list);
        std::vector<TSlave_MBus> slaves;
        decode_wired_answer(*bytes, slaves);
        for (const auto& e : expected) {
            if (name != e.name) continue;
            EXPECT_TRUE(check_long_frame(*bytes).empty()) << name;
            EXPECT_EQ(list.size(), e.records) << name;
            EXPECT_EQ(result.stop, e.stop) << name;
        }
    }
    EXPECT_EQ(files, corpus.bad);
}

}  // namespace

TEST(RealFrames, BadFramesDecodeWithinTheirBytes) {
    for (const Corpus& corpus : corpora()) decode_bad_frames(corpus);
}

TEST(RealFrames, PrematureEndKeepsTheDecodedValues) {
    const auto bytes = parse_hex_bytes(
        read_file(fs::path(GATECRAFT_TEST_DATA) / "mbus-frames" / "bad" / "premature_end_of_var_vif1.hex"));
    ASSERT_TRUE(bytes);
    std::vector<TSlave_MBus> slaves;
    decode_wired_answer(*bytes, slaves);
    const auto& vars = slaves[0].List_Var;
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[0].Desc_Type_Data, "Digital Input (Binary)");
    // 02 FC 03 48 52 25 74 D4 11: unit "%RH", 0x11D4 = 4564 at 10^-2
    EXPECT_EQ(vars[1].VIF_ASCII, "%RH");
    EXPECT_EQ(vars[1].ValueStr, "45.64");
    // 22 FC ..  C8 11: minimum, 0x11C8 = 4552
    EXPECT_EQ(vars[2].function_fild, 2);
    EXPECT_EQ(vars[2].ValueStr, "45.52");
}
