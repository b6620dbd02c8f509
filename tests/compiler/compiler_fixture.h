// Small projects for the compiler tests: a temporary project folder with a
// ParGen.xml and an M_Bus.xml written from attribute maps, and hex helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compiler/compile_bin.h"
#include "compiler/image_reader.h"
#include "../support/error_message.h"
#include "../support/temp_folder.h"

namespace gatecraft::compiler::test {

namespace fs = std::filesystem;
using Attrs = std::map<std::string, std::string>;

// Every element any profile reads, at the values the settings window starts
// with (Sel_Dev_MBus_Present "1" so the wired meters of the wireless models count).
inline Attrs default_pargen() {
    // Sel_Dev "0" picks the basic layout for profile 1. Node_State is written in hex and the
    // remaining values in decimal, as the parsers accept.
    return {{"Sel_Dev", "0"}, {"Sel_Dev_MBus_Present", "1"}, {"Eth_Conn_DHCP_Cable", "0"},
            {"IP_1", "192"}, {"IP_2", "168"}, {"IP_3", "0"}, {"IP_4", "10"},
            {"SM_1", "255"}, {"SM_2", "255"}, {"SM_3", "255"}, {"SM_4", "0"},
            {"GA_1", "192"}, {"GA_2", "168"}, {"GA_3", "0"}, {"GA_4", "1"},
            {"Gat_Enable", "0"}, {"TCP_Port", "502"}, {"TCP_Conn_TimeOut", "2"}, {"Reset_24H", "0"},
            {"Meter_Baud", "3"}, {"Meter_Par", "1"}, {"Meter_Req_Type", "1"}, {"Meter_Req_Delay", "100"},
            {"Node_State", "0xFF"}, {"Enable_Use_Fix_C_Field", "0"}, {"Use_Fix_C_Field_Value", "0"},
            {"Reply_Exception_Until_First_Read", "0"}, {"MBus_Convert_Float_Option_Words_Order", "0"},
            {"Meter_Extention_TimeOut", "0"}, {"Mod_Ser", "1"}, {"Mod_Baud", "7"}, {"Mod_Par", "0"},
            {"Mod_Id", "1"}, {"Mod_StopBit", "0"}, {"Mod_Protocol", "0"}, {"MBUS_Ser", "1"},
            {"wMBus_Mode", "0"}, {"wMBus_Radio_Channel", "0"}};
}

// defaults is taken by value so overrides can be merged into the copy. std::map writes the
// attributes in key order, each with a leading space. The characters ", & and < become entities,
// so values may hold XML-special text; > is kept as is.
inline std::string attributes(Attrs defaults, const Attrs& overrides) {
    for (const auto& [k, v] : overrides) defaults[k] = v;
    std::string s;
    for (const auto& [k, v] : defaults) {
        std::string escaped;
        for (char c : v) {
            if (c == '"') escaped += "&quot;";
            else if (c == '&') escaped += "&amp;";
            else if (c == '<') escaped += "&lt;";
            else escaped += c;
        }
        s += " " + k + "=\"" + escaped + "\"";
    }
    return s;
}

// An enabled 16-bit variable at register 100 without scale, plus overrides.
inline std::string var(const Attrs& overrides = {}) {
    // Builds a self-closing Variabile element whose defaults are an enabled 16-bit value at Modbus
    // register 100.
    return "<Variabile" +
           attributes({{"Enable", "1"}, {"Desc", "Energy"}, {"Type", "0"}, {"Fun_Field", "0"}, {"Dim", "1"},
                       {"ModReg", "100"}, {"ModScale", "0"}},
                      overrides) +
           "/>";
}

// An enabled meter at primary address 5, plus overrides, holding `vars`.
inline std::string node(const Attrs& overrides, const std::string& vars) {
    // Builds a Nodo element holding vars as its children, with an enabled meter at primary address
    // 5 by default.
    return "<Nodo" +
           attributes({{"Node_Enable", "1"}, {"Descrizione", "Heat meter"}, {"ID_Primary", "5"},
                       {"ID_Secondary", "1"}, {"Node_ID_Type", "0"}},
                      overrides) +
           ">" + vars + "</Nodo>";
}

// The images read back (all together, and each network image alone) compile
// to the same bytes.
inline void expect_images_read_back(const CompiledImages& compiled) {
    // Reads the images back with read_images and recompiles them with compile_content; each
    // original image must reappear with the same bytes.
    std::vector<ImageFile> all;
    for (const Image& i : compiled.images) all.push_back({i.name, i.bytes});
    try {
        const CompiledImages again = compile_content(read_images(all, compiled.profile));
        for (const Image& i : compiled.images) {
            const Image* other = again.find(i.name);
            ASSERT_NE(other, nullptr) << i.name;
            EXPECT_EQ(other->bytes, i.bytes) << i.name;
        }
        for (const ImageFile& f : all) {
            // bank1.bin and its ESP32 form are skipped alone because their meters are in
            // bank2.bin.
            if (f.name == "bank1.bin" || f.name == "bank1_ESP32.bin") continue;  // needs bank2.bin for its meters
            // Every other image alone must read without error; the result is not compared.
            read_images({f}, compiled.profile);
        }
    } catch (const Error& e) {
        // A read-back error becomes a test failure instead of propagating, so compile() still
        // returns its images to the caller.
        ADD_FAILURE() << "profile " << compiled.profile << ": " << e.what();
    }
}

// Owns one temporary project folder. pargen() and mbus() overwrite its two files, so a test can
// rewrite a file and compile again.
class Project {
    testing::TempFolder folder_{"gc_compiler"};

public:
    // folder_ is declared before dir, so it exists when dir is initialised from its path.
    const fs::path dir = folder_.path();

    // Writes ParGen.xml from the defaults plus overrides, omitting any element whose value is
    // "<missing>". Elements appear in key order.
    void pargen(const Attrs& overrides = {}) {
        std::string xml = "<GeneralParameter>";
        Attrs all = default_pargen();
        for (const auto& [k, v] : overrides) all[k] = v;
        for (const auto& [k, v] : all) {
            if (v != "<missing>") xml += "<" + k + ">" + v + "</" + k + ">";
        }
        xml += "</GeneralParameter><!--SW_VERSION = 2.407-->";
        write("ParGen.xml", xml);
    }
    // Wraps the given Nodo elements in M-Bus_Network; an empty string gives a network with no
    // meter.
    void mbus(const std::string& nodes) {
        write("M_Bus.xml", "<M-Bus_Network>" + nodes + "</M-Bus_Network><!--SW_VERSION = 2.407-->");
    }
    void write(const std::string& file, const std::string& text) { folder_.write(file, text); }

    // Every fixture the compiler tests build is also read back from its images.
    CompiledImages compile(int profile = 1, int variant = 0) const {
        // Every compile goes through the read-back check before its result is returned.
        CompiledImages images = Compile_Bin(dir, profile, variant);
        expect_images_read_back(images);
        return images;
    }
};

// Keeps only hex digits, so spaces and grouping are free, and pairs them into bytes: "F6 01" gives
// {0xF6, 0x01}. A final unpaired digit is dropped, and a hex letter inside a word would count as a
// digit.
inline std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Formats bytes from `from` for at most count bytes as upper-case pairs separated by spaces. A
// start past the end gives "", and the default count means "to the end".
inline std::string hex_of(const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = SIZE_MAX) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = from; i < bytes.size() && i - from < count; ++i) {
        if (!s.empty()) s += ' ';
        s += d[bytes[i] >> 4];
        s += d[bytes[i] & 15];
    }
    return s;
}

// A missing image records a failure and returns an empty vector, so the test carries on and
// reports the rest.
inline std::vector<uint8_t> image(const CompiledImages& c, std::string_view name) {
    const Image* i = c.find(name);
    if (!i) {
        ADD_FAILURE() << "no image " << name;
        return {};
    }
    return i->bytes;
}

// Reads a little-endian 32-bit value, so 15 04 31 00 gives 0x310415. at() throws on a short image,
// and the top byte is widened first so the shift by 24 stays unsigned.
inline uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (uint32_t{b.at(at + 3)} << 24);
}
// Reads a little-endian 16-bit value the same way.
inline uint32_t u16_at(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }

}  // namespace gatecraft::compiler::test
