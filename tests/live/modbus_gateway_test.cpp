// The simulated gateway's Modbus side in-process: the configuration found in
// a flashed region (zero padding, erased flash, with and without general
// parameters), each variable's record chosen as the gateway chooses it, and
// the words it publishes, written here by hand from the meter frame.
#include <gtest/gtest.h>

#include "../compiler/compiler_fixture.h"
#include "live/register_values.h"
#include "modbus_gateway.h"

namespace gatecraft::sim {
namespace {

using compiler::test::node;
using compiler::test::Project;
using compiler::test::var;

// A meter at primary address 7, identification 12345678:
//   04 13 39 30 00 00   volume, 12345 l (exponent -3)
//   02 5A 8F 02         flow temperature 65.5 C (655, exponent -1)
//   04 6D 05 08 43 3C   date and time 2026-12-03 08:05 (type F)
//   44 13 10 27 00 00   volume, storage 1, 10000 l
std::vector<uint8_t> meter_frame() {
    std::vector<uint8_t> body{0x08, 0x07, 0x72, 0x78, 0x56, 0x34, 0x12, 0x42, 0x04, 0x01, 0x07, 0x2A, 0x00, 0x00, 0x00,
                              0x04, 0x13, 0x39, 0x30, 0x00, 0x00, 0x02, 0x5A, 0x8F, 0x02, 0x04, 0x6D, 0x05, 0x08, 0x43,
                              0x3C, 0x44, 0x13, 0x10, 0x27, 0x00, 0x00};
    uint8_t sum = 0;
    for (uint8_t b : body) sum = static_cast<uint8_t>(sum + b);
    std::vector<uint8_t> f{0x68, static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size()), 0x68};
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(sum);
    f.push_back(0x16);
    return f;
}

std::vector<uint16_t> words(const ModbusGateway& g, uint16_t first, int count) {
    std::vector<uint16_t> out;
    for (int i = 0; i < count; ++i) {
        const auto it = g.registers().find(static_cast<uint16_t>(first + i));
        out.push_back(it == g.registers().end() ? 0xDEAD : it->second);
    }
    return out;
}

// The region as the loader leaves it: the image, zeros to the end of its
// 128-byte block, then erased flash.
std::vector<uint8_t> flashed(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> region(image);
    region.resize((image.size() + 127) / 128 * 128, 0);
    region.resize(0x4000, 0xFF);
    return region;
}

TEST(ModbusGateway, PublishesTheSelectedRecordsAndTheNodeState) {
    Project p;
    p.pargen({{"Node_State", "200"}});
    p.mbus(node({{"ID_Primary", "7"}, {"Node_State", "50"}, {"Ident_Num", "51"}},
                var({{"Type", "2"}, {"Dim", "2"}, {"ModReg", "10"}, {"ModScale", "12"}}) +          // volume
                    var({{"Type", "2"}, {"Dim", "2"}, {"ModReg", "13"}, {"StoNumber", "1"}}) +     // storage 1
                    var({{"Type", "12"}, {"Dim", "1"}, {"ModReg", "15"}}) +                        // flow temperature
                    var({{"Type", "20"}, {"Dim", "2"}, {"TP_Mod_Regs", "1"}, {"TP_Mod_Year", "20"}}) +
                    var({{"Type", "2"}, {"Dim", "2"}, {"ModReg", "30"}, {"Conv_Float", "1"}})) +
           node({{"ID_Primary", "9"}, {"Node_State", "60"}}, var({{"ModReg", "40"}})));  // not on the line
    const auto region = flashed(compiler::test::image(p.compile(1), "bank.bin"));
    auto content = read_flashed_bank(region, 1);
    ASSERT_TRUE(content);
    ModbusGateway g(std::move(*content), {make_virtual_meter(7, {meter_frame()})});
    EXPECT_EQ(g.not_present_state(), 200);
    EXPECT_EQ(words(g, 60, 1), (std::vector<uint16_t>{200}));  // before the first round

    g.poll_meters();
    EXPECT_EQ(words(g, 50, 1), (std::vector<uint16_t>{0}));
    EXPECT_EQ(words(g, 51, 2), (std::vector<uint16_t>{0x1234, 0x5678}));
    EXPECT_EQ(words(g, 10, 2), (std::vector<uint16_t>{0x0000, 0x3039}));  // 12345
    EXPECT_EQ(words(g, 12, 1), (std::vector<uint16_t>{0xFFFD}));          // 10^-3
    EXPECT_EQ(words(g, 13, 2), (std::vector<uint16_t>{0x0000, 0x2710}));  // storage 1: 10000
    EXPECT_EQ(words(g, 15, 1), (std::vector<uint16_t>{0x028F}));          // 655
    EXPECT_EQ(words(g, 20, 5), (std::vector<uint16_t>{2026, 12, 3, 8, 5}));
    EXPECT_EQ(words(g, 30, 2), live::encode_float(12.345f, 0));  // the scaled value as a float
    EXPECT_EQ(words(g, 60, 1), (std::vector<uint16_t>{200}));    // the meter that does not answer
}

TEST(ModbusGateway, ByPositionAndBySecondaryAddress) {
    Project p;
    p.pargen();
    p.mbus(node({{"Node_ID_Type", "1"}, {"ID_Secondary", "12345678"}, {"Var_List_Type", "1"}, {"Node_State", "5"}},
                var({{"Type", "0"}, {"Dim", "1"}, {"ModReg", "1"}, {"Position", "2"}})));
    ModbusGateway g(compiler::read_images({{"bank.bin", compiler::test::image(p.compile(1), "bank.bin")}}, 1),
                    {make_virtual_meter(3, {meter_frame()})});
    g.poll_meters();
    EXPECT_EQ(words(g, 5, 1), (std::vector<uint16_t>{0}));
    EXPECT_EQ(words(g, 1, 1), (std::vector<uint16_t>{0x028F}));  // the second record, whatever its type
}

TEST(ModbusGateway, FlashedRegionsWithoutAConfiguration) {
    EXPECT_FALSE(read_flashed_bank(std::vector<uint8_t>(0x4000, 0xFF), 1));
    Project p;  // no ParGen.xml: the image ends at its register map
    p.mbus(node({}, var()));
    const auto content = read_flashed_bank(flashed(compiler::test::image(p.compile(1), "bank.bin")), 1);
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->has_general);
    EXPECT_EQ(content->wired.size(), 1u);
    // A region whose bytes are no image is an error naming the offset.
    std::vector<uint8_t> garbage(0x4000, 0xFF);
    garbage[0] = 12;
    garbage[8] = 0x40;
    EXPECT_THROW(read_flashed_bank(garbage, 1), Error);
}

}  // namespace
}  // namespace gatecraft::sim
