// Compile_Bin dispatch, Save_Bin's files and failures, and the limits of the
// gateway's image buffer and data area.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/atomic_file.h"
#include "common/error.h"
#include "compiler_fixture.h"

namespace gatecraft::compiler::test {
namespace {

TEST(CompileBin, ImagesAndSaveOrderByProfileAndVariant) {
    struct Case {
        int profile;
        std::string sel_dev;  // in ParGen.xml
        int variant;          // what Select_Type_410 found
        std::vector<std::string> files;
        NetworkRules rules;
    };
    const std::vector<std::string> five{"bank1.bin", "bank2.bin", "bank.bin", "bank1_ESP32.bin", "bank2_ESP32.bin"};
    const std::vector<std::string> pair{"bank1.bin", "bank2.bin"};
    const std::vector<std::string> bank{"bank.bin"};
    const Case cases[] = {
        {1, "0", 0, five, NetworkRules::Basic7410},
        {1, "1", 0, five, NetworkRules::Extended7410},  // profile 1 reads Sel_Dev itself
        {1, "junk", 1, five, NetworkRules::Basic7410},
        {1001, "1", 0, five, NetworkRules::Extended7410},
        {2, "1", 0, bank, NetworkRules::SerialModbus},  // profile 2 follows the variant given
        {2, "0", 1, pair, NetworkRules::General},
        {3, "0", 1, pair, NetworkRules::General},
        {3, "0", 0, bank, NetworkRules::SerialModbus},
        {4, "1", 1, bank, NetworkRules::SerialModbus},
        {5, "0", 0, bank, NetworkRules::SerialModbus},
        {6, "0", 0, pair, NetworkRules::General},
        {7, "0", 0, pair, NetworkRules::General},
        {1007, "0", 0, pair, NetworkRules::General},
    };
    for (const auto& c : cases) {
        Project p;
        p.pargen({{"Sel_Dev", c.sel_dev}});
        p.mbus(node({}, var()));
        const auto compiled = p.compile(c.profile, c.variant);
        std::vector<std::string> names;
        for (const auto& i : compiled.images) names.push_back(i.name);
        EXPECT_EQ(names, c.files) << "profile " << c.profile;
        EXPECT_EQ(compiled.rules, c.rules) << "profile " << c.profile;

        const auto written = Save_Bin(compiled, p.dir / "bin", c.profile);
        ASSERT_EQ(written.size(), c.files.size());
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(written[i], p.dir / "bin" / c.files[i]);
            EXPECT_EQ(read_file_bytes(written[i]), compiled.images[i].bytes);
        }
    }
}

TEST(CompileBin, DeviceVariantAsSelectType410ReadsIt) {
    struct Case {
        int profile;
        std::string sel_dev;
        int variant;
    };
    const Case cases[] = {{1, "1", 1}, {1001, "1", 1}, {2, "1", 1}, {3, "0x1", 1}, {1, "two", 0},
                          {4, "1", 0}, {7, "1", 0}};
    for (const auto& c : cases) {
        Project p;
        p.pargen({{"Sel_Dev", c.sel_dev}});
        EXPECT_EQ(project_device_variant(p.dir, c.profile), c.variant) << c.profile << " " << c.sel_dev;
    }
    Project empty;
    EXPECT_EQ(project_device_variant(empty.dir, 1), 0);
}

TEST(CompileBin, FailuresWriteNothingAndKeepEarlierImages) {
    Project p;
    p.pargen();
    p.mbus(node({}, var()));
    Save_Bin(p.compile(1), bin_folder_of(p.dir), 1);
    const auto before = read_file_bytes(p.dir / "bin" / "bank.bin");

    p.mbus(node({}, var({{"Dim", "wide"}})));
    EXPECT_THROW(p.compile(1), Error);
    EXPECT_EQ(read_file_bytes(p.dir / "bin" / "bank.bin"), before);

    p.write("M_Bus.xml", "<M-Bus_Network><Nodo>");
    EXPECT_THROW(p.compile(1), Error);
    p.write("ParGen.xml", "<GeneralParameter><IP_1>");
    EXPECT_THROW(p.compile(1), Error);
    EXPECT_THROW(Compile_Bin(p.dir / "no such project", 1, 0), Error);
    EXPECT_THROW(Compile_Bin(p.dir, 8, 0), Error);
    EXPECT_EQ(read_file_bytes(p.dir / "bin" / "bank.bin"), before);
}

TEST(CompileBin, SaveBinReportsAFileItCannotWrite) {
    Project p;
    p.pargen();
    p.mbus(node({}, var()));
    const auto compiled = p.compile(1);
    // A folder where bank.bin should go: the rename over it fails.
    std::filesystem::create_directories(p.dir / "bin" / "bank.bin");
    try {
        Save_Bin(compiled, p.dir / "bin", 1);
        FAIL() << "write failure not reported";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("bank.bin"), std::string::npos) << e.what();
    }
    // The images before it are complete, no temporary file is left behind.
    EXPECT_EQ(read_file_bytes(p.dir / "bin" / "bank1.bin"), compiled.images[0].bytes);
    EXPECT_EQ(read_file_bytes(p.dir / "bin" / "bank2.bin"), compiled.images[1].bytes);
    EXPECT_FALSE(std::filesystem::exists(p.dir / "bin" / "bank1_ESP32.bin"));
    for (const auto& entry : std::filesystem::directory_iterator(p.dir / "bin")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
    // A bin path that is a file cannot be created.
    std::filesystem::remove_all(p.dir / "bin");
    p.write("bin", "not a folder");
    EXPECT_THROW(Save_Bin(compiled, p.dir / "bin", 1), Error);
    EXPECT_THROW(Save_Bin(compiled, p.dir / "out", 6), Error);  // compiled for another profile
}

TEST(CompileBin, ImageLargerThanTheGatewayBufferIsRejected) {
    // Basic layout: 31 + 13 bytes per variable, so 4500 variables fit and 4600 do not.
    auto network = [](int variables) {
        std::string vars;
        for (int i = 0; i < variables; ++i) vars += var({{"ModReg", std::to_string(1 + i)}});
        return node({}, vars);
    };
    Project p;
    p.mbus(network(4500));
    EXPECT_EQ(image(p.compile(5), "bank.bin").size(), 12u + 27 + 4500 * 44);
    p.mbus(network(4600));
    try {
        p.compile(1);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("200000"), std::string::npos) << e.what();
    }
}

TEST(CompileBin, DataAreaBeyondSixteenBitOffsetsIsRejected) {
    // 191-byte values take 193 bytes of the data area each: 339 fit in 65536, 340 do not.
    auto network = [](int variables) {
        std::string vars;
        for (int i = 0; i < variables; ++i) vars += var({{"Dim", "7"}, {"Length", "191"}});
        return node({{"Descrizione", "Logger"}}, vars);
    };
    Project p;
    p.mbus(network(339));
    EXPECT_NO_THROW(p.compile(1));
    p.mbus(network(340));
    try {
        p.compile(1);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("65536"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Logger"), std::string::npos) << e.what();
    }
}

TEST(CompileBin, SampleProjectCompilesWithTheProfileImages) {
    const fs::path demo = fs::path(GATECRAFT_SOURCE_DIR) / "data" / "samples" / "Demo";
    const auto compiled = Compile_Bin(demo, 1, project_device_variant(demo, 1));
    EXPECT_EQ(compiled.images.size(), 5u);
    EXPECT_EQ(compiled.wired.size(), 3u);
}

}  // namespace
}  // namespace gatecraft::compiler::test
