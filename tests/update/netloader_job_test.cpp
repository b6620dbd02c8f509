// The network loader's job file per profile and box combination, Valid_IP and
// the serial-only refusal. Expected jobs are written out by hand from the
// operation tables of the Ethernet update.
#include "update/netloader_job.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../support/temp_folder.h"
#include "common/error.h"

using namespace gatecraft;

namespace {

// Every test starts from the same Windows-style folders and address, so expected file names can be
// written literally. The options' four boxes, as the tests below use them, are, in order:
// firmware, firmware read-back, configuration and configuration read-back.
NetloaderJobInput input(int profile, NetloaderJobOptions options = {}) {
    NetloaderJobInput in;
    in.profile = profile;
    in.style = PathStyle::Windows;
    in.ip_address = "192.168.2.205";
    in.master_folder = R"(C:\GC\MASTER)";
    in.project_folder = R"(C:\GC\PROJECTS\Plant)";
    in.options = options;
    return in;
}

// Profile 1 with only CB_Conf (and both read-back boxes) ticked: the three
// configuration operations of the main processor and the two of the ESP32.
constexpr const char* kProfile1ConfOnly = R"(<?xml version="1.0" encoding="UTF-8"?>
<Netloader>
  <Version>1000</Version>
  <Title>Orvane - CFG7410-B2 Ethernet Update</Title>
  <IP_Address_Dev>192.168.2.205</IP_Address_Dev>
  <Application_Port>10000</Application_Port>
  <Boot_Port>2008</Boot_Port>
  <Boot_Port_Sec>2007</Boot_Port_Sec>
  <Address_Protection>0x78000</Address_Protection>
  <Protections>
    <Protection>0x6A</Protection>
    <Protection>0xD4</Protection>
    <Protection>0x190</Protection>
  </Protections>
  <Operations>
    <Operation>
      <Ope_Protection_Enabled>0x6A, 0xD4</Ope_Protection_Enabled>
      <Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>
      <Ope_GoToApp_Before>0</Ope_GoToApp_Before>
      <Ope_IP_Address></Ope_IP_Address>
      <Ope_Port>2008</Ope_Port>
      <Ope_Port_Sec>2007</Ope_Port_Sec>
      <Ope_Erase_Memory>0</Ope_Erase_Memory>
      <Ope_FileName>C:\GC\PROJECTS\Plant\bin\bank.bin</Ope_FileName>
      <Ope_Start_Address>0x50000</Ope_Start_Address>
      <Ope_Memory_Type>0</Ope_Memory_Type>
      <Ope_Bank_Type>2</Ope_Bank_Type>
      <Ope_Read_Back>1</Ope_Read_Back>
      <Ope_Write_CSS>0</Ope_Write_CSS>
      <Ope_Address_CSS>0x50100</Ope_Address_CSS>
      <Ope_Command_CSS>0x0B</Ope_Command_CSS>
      <Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>
      <Ope_WID_Address>0x78300</Ope_WID_Address>
      <Ope_WID_Command>0x0B</Ope_WID_Command>
      <Ope_WID_Data></Ope_WID_Data>
      <Ope_GoToApp_After>1</Ope_GoToApp_After>
    </Operation>
    <Operation>
      <Ope_Protection_Enabled>0x190</Ope_Protection_Enabled>
      <Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>
      <Ope_GoToApp_Before>0</Ope_GoToApp_Before>
      <Ope_IP_Address></Ope_IP_Address>
      <Ope_Port>2008</Ope_Port>
      <Ope_Port_Sec>2007</Ope_Port_Sec>
      <Ope_Erase_Memory>0</Ope_Erase_Memory>
      <Ope_FileName>C:\GC\PROJECTS\Plant\bin\bank1.bin</Ope_FileName>
      <Ope_Start_Address>0x68000</Ope_Start_Address>
      <Ope_Memory_Type>0</Ope_Memory_Type>
      <Ope_Bank_Type>2</Ope_Bank_Type>
      <Ope_Read_Back>1</Ope_Read_Back>
      <Ope_Write_CSS>0</Ope_Write_CSS>
      <Ope_Address_CSS>0x50100</Ope_Address_CSS>
      <Ope_Command_CSS>0x0B</Ope_Command_CSS>
      <Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>
      <Ope_WID_Address>0x78300</Ope_WID_Address>
      <Ope_WID_Command>0x0B</Ope_WID_Command>
      <Ope_WID_Data></Ope_WID_Data>
      <Ope_GoToApp_After>0</Ope_GoToApp_After>
    </Operation>
    <Operation>
      <Ope_Protection_Enabled>0x190</Ope_Protection_Enabled>
      <Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>
      <Ope_GoToApp_Before>0</Ope_GoToApp_Before>
      <Ope_IP_Address></Ope_IP_Address>
      <Ope_Port>2008</Ope_Port>
      <Ope_Port_Sec>2007</Ope_Port_Sec>
      <Ope_Erase_Memory>0</Ope_Erase_Memory>
      <Ope_FileName>C:\GC\PROJECTS\Plant\bin\bank2.bin</Ope_FileName>
      <Ope_Start_Address>0x50800</Ope_Start_Address>
      <Ope_Memory_Type>0</Ope_Memory_Type>
      <Ope_Bank_Type>2</Ope_Bank_Type>
      <Ope_Read_Back>1</Ope_Read_Back>
      <Ope_Write_CSS>0</Ope_Write_CSS>
      <Ope_Address_CSS>0x50100</Ope_Address_CSS>
      <Ope_Command_CSS>0x0B</Ope_Command_CSS>
      <Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>
      <Ope_WID_Address>0x78300</Ope_WID_Address>
      <Ope_WID_Command>0x0B</Ope_WID_Command>
      <Ope_WID_Data></Ope_WID_Data>
      <Ope_GoToApp_After>1</Ope_GoToApp_After>
    </Operation>
  </Operations>
  <ESP32>
    <Address_Protection>0x7800</Address_Protection>
    <Operations>
      <Operation>
        <Ope_Protection_Enabled></Ope_Protection_Enabled>
        <Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>
        <Ope_GoToApp_Before>0</Ope_GoToApp_Before>
        <Ope_IP_Address></Ope_IP_Address>
        <Ope_Port>2008</Ope_Port>
        <Ope_Port_Sec>2007</Ope_Port_Sec>
        <Ope_Erase_Memory>0</Ope_Erase_Memory>
        <Ope_FileName>C:\GC\PROJECTS\Plant\bin\bank1_ESP32.bin</Ope_FileName>
        <Ope_Start_Address>0x09000</Ope_Start_Address>
        <Ope_Memory_Type>0</Ope_Memory_Type>
        <Ope_Bank_Type>2</Ope_Bank_Type>
        <Ope_Read_Back>1</Ope_Read_Back>
        <Ope_Write_CSS>0</Ope_Write_CSS>
        <Ope_Address_CSS>0x50100</Ope_Address_CSS>
        <Ope_Command_CSS>0x0B</Ope_Command_CSS>
        <Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>
        <Ope_WID_Address>0x07810</Ope_WID_Address>
        <Ope_WID_Command>0x02</Ope_WID_Command>
        <Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data>
        <Ope_GoToApp_After>0</Ope_GoToApp_After>
      </Operation>
      <Operation>
        <Ope_Protection_Enabled></Ope_Protection_Enabled>
        <Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>
        <Ope_GoToApp_Before>0</Ope_GoToApp_Before>
        <Ope_IP_Address></Ope_IP_Address>
        <Ope_Port>2008</Ope_Port>
        <Ope_Port_Sec>2007</Ope_Port_Sec>
        <Ope_Erase_Memory>0</Ope_Erase_Memory>
        <Ope_FileName>C:\GC\PROJECTS\Plant\bin\bank2_ESP32.bin</Ope_FileName>
        <Ope_Start_Address>0x310000</Ope_Start_Address>
        <Ope_Memory_Type>0</Ope_Memory_Type>
        <Ope_Bank_Type>2</Ope_Bank_Type>
        <Ope_Read_Back>1</Ope_Read_Back>
        <Ope_Write_CSS>0</Ope_Write_CSS>
        <Ope_Address_CSS>0x50100</Ope_Address_CSS>
        <Ope_Command_CSS>0x0B</Ope_Command_CSS>
        <Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>
        <Ope_WID_Address>0x07810</Ope_WID_Address>
        <Ope_WID_Command>0x02</Ope_WID_Command>
        <Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data>
        <Ope_GoToApp_After>1</Ope_GoToApp_After>
      </Operation>
    </Operations>
  </ESP32>
</Netloader>
)";

// {false, true, true, true} ticks configuration and both read-back boxes but not firmware. The
// whole text, XML declaration and trailing newline included, must match the literal above.
TEST(NetloaderJob, Profile1ConfigurationOnlyByteForByte) {
    EXPECT_EQ(netloader_job_xml(input(1, {false, true, true, true})), kProfile1ConfOnly);
}

// One operation as the tests look at it.
struct Op {
    // Each field holds the text of one child element; pugixml gives "" for a missing child, so an
    // absent element reads as empty.
    std::string file, start, bank, read_back, css, after;
    // True when the row has an Ope_WID_Address child at all. The ESP32 firmware row has none,
    // while every configuration row has one.
    bool wid;
    // wid_write holds the text of Ope_Write_Internal_Data, which is "1" only on rows that write
    // internal data.
    std::string wid_write, wid_data;
};

// Collects the Operation children of `list` in document order. A null node yields an empty vector,
// so an absent section and an empty one look alike here.
std::vector<Op> operations(const pugi::xml_node& list) {
    std::vector<Op> ops;
    for (pugi::xml_node o : list.children("Operation")) {
        // The brace list fills Op in field order, so fields added to Op must be added here at the
        // same place.
        ops.push_back({o.child_value("Ope_FileName"), o.child_value("Ope_Start_Address"),
                       o.child_value("Ope_Bank_Type"), o.child_value("Ope_Read_Back"),
                       o.child_value("Ope_Write_CSS"), o.child_value("Ope_GoToApp_After"),
                       bool(o.child("Ope_WID_Address")), o.child_value("Ope_Write_Internal_Data"),
                       o.child_value("Ope_WID_Data")});
    }
    return ops;
}

// Keeps the parsed document together with the nodes taken from it. root points into doc, so the
// two must stay in one object.
struct Job {
    pugi::xml_document doc;
    pugi::xml_node root;
    std::vector<Op> main, esp32;
    // Set separately from esp32, because an empty esp32 list cannot tell a missing ESP32 section
    // from one with no rows.
    bool has_esp32;
};

std::unique_ptr<Job> parse(const NetloaderJobInput& in) {
    auto job = std::make_unique<Job>();
    const std::string text = netloader_job_xml(in);
    // EXPECT_TRUE rather than ASSERT so the caller goes on. After a failed parse, root is null and
    // both lists come out empty, which makes the caller's own checks fail as well.
    EXPECT_TRUE(job->doc.load_string(text.c_str()));
    job->root = job->doc.child("Netloader");
    job->main = operations(job->root.child("Operations"));
    job->has_esp32 = bool(job->root.child("ESP32"));
    // child() of a null node is null, so esp32 is empty when the job has no ESP32 section.
    job->esp32 = operations(job->root.child("ESP32").child("Operations"));
    return job;
}

// The default options tick every box. The main list then holds 2 firmware rows before the 3
// configuration rows, and the ESP32 list holds 1 firmware row before its 2. That is 5 and 3,
// against the 3 and 2 of the configuration-only job.
TEST(NetloaderJob, Profile1FirmwareAndConfigurationStayInBootBetweenWrites) {
    const auto job = parse(input(1));
    ASSERT_EQ(job->main.size(), 5u);
    ASSERT_EQ(job->esp32.size(), 3u);
    EXPECT_EQ(job->main[0].file, R"(C:\GC\MASTER\Sim7410-B2.sim)");
    EXPECT_EQ(job->main[1].file, R"(C:\GC\MASTER\Sim7410-B2_B209.sim)");
    EXPECT_EQ(job->esp32[0].file, R"(C:\GC\MASTER\Sim7410_ESP32.sim)");
    // Each firmware row has bank type 1 and GoToApp_After 0, so the device stays in boot for the
    // configuration writes that follow.
    for (const Op* fw : {&job->main[0], &job->main[1], &job->esp32[0]}) {
        EXPECT_EQ(fw->after, "0") << fw->file;
        EXPECT_EQ(fw->bank, "1");
    }
    // Only the main processor's firmware row sets Write_CSS; the ESP32 firmware row leaves it 0.
    EXPECT_EQ(job->main[0].css, "1");
    EXPECT_EQ(job->esp32[0].css, "0");
    EXPECT_FALSE(job->esp32[0].wid);  // the ESP32 firmware row has no internal-data children
    EXPECT_EQ(job->esp32[0].start, "0x110000");
}

// With configuration unticked, nothing follows the firmware, so each firmware row returns to the
// application itself.
TEST(NetloaderJob, FirmwareOnlyRestartsTheApplicationAndReadBackFollowsItsBox) {
    // Firmware alone: each firmware write ends in the application.
    const auto fw_only = parse(input(1, {true, true, false, true}));
    ASSERT_EQ(fw_only->main.size(), 2u);
    ASSERT_EQ(fw_only->esp32.size(), 1u);
    for (const Op& op : fw_only->main) EXPECT_EQ(op.after, "1");
    EXPECT_EQ(fw_only->esp32[0].after, "1");

    // CB_Read_Firm cleared: firmware without read-back, configuration as CB_Read_Conf says.
    const auto mixed = parse(input(1, {true, false, true, true}));
    // Firmware rows are told apart by bank type 1. Here they read back 0, while the configuration
    // rows follow the ticked configuration read-back box and read back 1.
    for (const Op& op : mixed->main) EXPECT_EQ(op.read_back, op.bank == "1" ? "0" : "1") << op.file;
    for (const Op& op : mixed->esp32) EXPECT_EQ(op.read_back, op.bank == "1" ? "0" : "1") << op.file;
    const auto no_conf_read = parse(input(1, {true, true, true, false}));
    // The reverse case: firmware rows read back 1 and configuration rows 0.
    for (const Op& op : no_conf_read->main) EXPECT_EQ(op.read_back, op.bank == "1" ? "1" : "0") << op.file;

    // With every box cleared there are no rows, but the job still has an Operations element.
    const auto nothing = parse(input(1, {false, false, false, false}));
    EXPECT_TRUE(nothing->main.empty());
    EXPECT_TRUE(nothing->esp32.empty());
    EXPECT_TRUE(nothing->root.child("Operations"));  // present, empty
}

// Checks, per profile, the title, the Protection values in document order, whether there is an
// ESP32 section, and that the address is copied unchanged. Profile 1001 has an ESP32 section but
// 1007 does not.
TEST(NetloaderJob, TitlesAndProtectionsPerProfile) {
    struct Case {
        int profile;
        const char* title;
        std::vector<std::string> protections;
        bool esp32;
    };
    const Case cases[] = {
        {1, "Orvane - CFG7410-B2 Ethernet Update", {"0x6A", "0xD4", "0x190"}, true},
        {2, "Orvane - CFG7420-B2 Ethernet Update", {"0x15D"}, false},
        {3, "Orvane - CFG7430-B2 Ethernet Update", {"0x17C"}, false},
        {6, "Orvane - CFG7460 Ethernet Update", {"0xF9", "0x152"}, false},
        {7, "Orvane - CFG7470 Ethernet Update", {"0xFA", "0x153"}, false},
        {1001, "Orvane - Ethernet Update", {"0x15D"}, true},
        {1007, "Orvane - Ethernet Update", {"0x15D"}, false},
    };
    for (const Case& c : cases) {
        const auto job = parse(input(c.profile));
        EXPECT_STREQ(job->root.child_value("Title"), c.title) << c.profile;
        std::vector<std::string> found;
        // Protection texts are compared as written, hex prefix and case included.
        for (pugi::xml_node p : job->root.child("Protections").children("Protection")) found.push_back(p.child_value());
        EXPECT_EQ(found, c.protections) << c.profile;
        EXPECT_EQ(job->has_esp32, c.esp32) << c.profile;
        EXPECT_STREQ(job->root.child_value("IP_Address_Dev"), "192.168.2.205");
    }
}

// These four models have three main rows: firmware at 0x8000 with Write_CSS set, then bank1
// staying in boot, then bank2 returning to the application. Only profiles 6 and 7 add an
// internal-data write with data 0x00 to bank2.
TEST(NetloaderJob, MainOperationsOfTheOtherModels) {
    struct Case {
        int profile;
        const char* firmware;
        bool bank2_wid;
    };
    const Case cases[] = {{2, R"(C:\GC\MASTER\sim7420K.sim)", false},
                          {3, R"(C:\GC\MASTER\sim7430K.sim)", false},
                          {6, R"(C:\GC\MASTER\sim7460.sim)", true},
                          {7, R"(C:\GC\MASTER\sim7470.sim)", true}};
    for (const Case& c : cases) {
        const auto job = parse(input(c.profile));
        ASSERT_EQ(job->main.size(), 3u) << c.profile;
        EXPECT_EQ(job->main[0].file, c.firmware);
        EXPECT_EQ(job->main[0].start, "0x8000");
        EXPECT_EQ(job->main[0].css, "1");
        EXPECT_FALSE(job->main[0].wid);
        EXPECT_EQ(job->main[1].file, R"(C:\GC\PROJECTS\Plant\bin\bank1.bin)");
        EXPECT_EQ(job->main[1].after, "0");
        EXPECT_FALSE(job->main[1].wid);
        EXPECT_EQ(job->main[2].file, R"(C:\GC\PROJECTS\Plant\bin\bank2.bin)");
        EXPECT_EQ(job->main[2].start, "0x50800");
        EXPECT_EQ(job->main[2].after, "1");
        EXPECT_EQ(job->main[2].wid, c.bank2_wid) << c.profile;
        // The internal-data fields are checked only where the row has them, since elsewhere they
        // read as "".
        if (c.bank2_wid) {
            EXPECT_EQ(job->main[2].wid_write, "1");
            EXPECT_EQ(job->main[2].wid_data, "0x00");
        }
    }
}

// Profiles 1001 and 1007 keep an Operations element with no rows. 1001's ESP32 section still has
// its firmware row and both configuration rows, so index 1 is bank1_ESP32 and index 2 is
// bank2_ESP32.
TEST(NetloaderJob, PrivateLabelProfilesHaveEmptyMainOperations) {
    const auto p1001 = parse(input(1001));
    EXPECT_TRUE(p1001->root.child("Operations"));
    EXPECT_TRUE(p1001->main.empty());
    ASSERT_EQ(p1001->esp32.size(), 3u);  // the ESP32 section is complete
    EXPECT_EQ(p1001->esp32[1].file, R"(C:\GC\PROJECTS\Plant\bin\bank1_ESP32.bin)");
    EXPECT_EQ(p1001->esp32[2].start, "0x310000");
    EXPECT_TRUE(parse(input(1007))->main.empty());
}

// With PathStyle::Posix, folder and file are joined with '/'. The raw text must show &, < and >
// escaped, and the parsed value must show them back as written.
TEST(NetloaderJob, MarkupInNamesIsEscapedAndPosixPathsUseSlashes) {
    NetloaderJobInput in = input(2);
    in.style = PathStyle::Posix;
    in.master_folder = "/opt/gc/MASTER";
    in.project_folder = "/opt/gc/PROJECTS/A & B <1>";
    const std::string text = netloader_job_xml(in);
    EXPECT_NE(text.find("<Ope_FileName>/opt/gc/PROJECTS/A &amp; B &lt;1&gt;/bin/bank1.bin</Ope_FileName>"),
              std::string::npos);
    const auto job = parse(in);
    // Index 2 is bank2 because index 0 is the firmware row and index 1 is bank1.
    EXPECT_EQ(job->main[2].file, "/opt/gc/PROJECTS/A & B <1>/bin/bank2.bin");
    EXPECT_EQ(job->main[0].file, "/opt/gc/MASTER/sim7420K.sim");
}

// XML 1.0 has no way to carry a control character or bytes that are not
// UTF-8: such a folder is refused, named with the bytes shown as \xNN.
TEST(NetloaderJob, FolderNamesXmlCannotCarryAreRefused) {
    struct Case {
        std::string folder;
        std::string shown;  // empty: accepted
    };
    // The first folder is well-formed multi-byte UTF-8 and is accepted. Each other one holds a
    // control character or a byte sequence of the kind named in its label. Its expected text shows
    // each offending byte as \x and two upper-case hex digits, with the rest of the path
    // unchanged.
    const Case cases[] = {
        {"/p/Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", ""},  // é € and an emoji
        {"/p/tab\there", "/p/tab\\x09here"},
        {"/p/line\nbreak", "/p/line\\x0Abreak"},
        {"/p/cr\r", "/p/cr\\x0D"},
        {"/p/latin1-\xE9t\xE9", "/p/latin1-\\xE9t\\xE9"},
        {"/p/overlong\xC0\xAF", "/p/overlong\\xC0\\xAF"},
        {"/p/surrogate\xED\xA0\x80", "/p/surrogate\\xED\\xA0\\x80"},
        {"/p/cut\xE2\x82", "/p/cut\\xE2\\x82"},
        {"/p/nonchar\xEF\xBF\xBF", "/p/nonchar\\xEF\\xBF\\xBF"},
        {"/p/beyond\xF4\x90\x80\x80", "/p/beyond\\xF4\\x90\\x80\\x80"},
    };
    for (const Case& c : cases) {
        NetloaderJobInput in = input(1);
        in.style = PathStyle::Posix;
        in.project_folder = c.folder;
        // An accepted folder must give text that pugixml parses, with the folder's bytes copied
        // verbatim into the file name.
        if (c.shown.empty()) {
            const std::string text = netloader_job_xml(in);
            pugi::xml_document doc;
            EXPECT_TRUE(doc.load_string(text.c_str())) << c.folder;
            EXPECT_NE(text.find(c.folder + "/bin/bank.bin"), std::string::npos);
            continue;
        }
        // The wording is checked, so a try block is used rather than EXPECT_THROW. A missing throw
        // is reported through ADD_FAILURE.
        try {
            netloader_job_xml(in);
            ADD_FAILURE() << "accepted " << c.shown;
        } catch (const Error& e) {
            const std::string message = e.what();
            // The message quotes the project folder as shown and says the file cannot carry it.
            EXPECT_NE(message.find("The project folder \"" + c.shown + "\" holds "), std::string::npos) << message;
            EXPECT_NE(message.find("cannot carry"), std::string::npos) << message;
        }
    }
    // The master folder is checked the same way: a control byte in it also throws.
    NetloaderJobInput master = input(1);
    master.master_folder = std::string("C:\\GC\x01");
    EXPECT_THROW(netloader_job_xml(master), Error);
}

// Profiles 4, 5, 8 and 0 have no Ethernet job, and asking for one throws. In the device literals,
// 1001 shares profile 1's and 1007 shares profile 7's, each with a leading blank.
// serial_only_reason is empty only where an Ethernet update is allowed.
TEST(NetloaderJob, OnlyEthernetProfilesHaveAJob) {
    for (int profile : {4, 5, 8, 0}) {
        EXPECT_FALSE(has_netloader_job(profile));
        EXPECT_THROW(netloader_job_xml(input(profile)), Error) << profile;
    }
    EXPECT_EQ(ethernet_device_literal(1), " GW7410");
    EXPECT_EQ(ethernet_device_literal(1001), " GW7410");
    EXPECT_EQ(ethernet_device_literal(3), " GW7430");
    EXPECT_EQ(ethernet_device_literal(1007), " GW7470");
    EXPECT_EQ(serial_only_reason(1, 1), "");
    EXPECT_EQ(serial_only_reason(7, 0), "");
    EXPECT_NE(serial_only_reason(1, 0), "");
    EXPECT_NE(serial_only_reason(1001, 2), "");
    EXPECT_NE(serial_only_reason(4, 1), "");
}

// The old Netloader.xml is replaced outright: the file ends up exactly the configuration-only
// text. The returned path is that file's path.
TEST(NetloaderJob, WrittenIntoTheFolderReplacingTheOldJob) {
    gatecraft::testing::TempFolder folder("gc_update");
    folder.write("Netloader.xml", "old job, longer than nothing at all");
    const auto file = Compile_XML_Parameter(input(1, {false, true, true, true}), folder.path());
    EXPECT_EQ(file, folder / "Netloader.xml");
    EXPECT_EQ(folder.read("Netloader.xml"), kProfile1ConfOnly);
    // A folder that does not exist makes writing the job throw.
    EXPECT_THROW(Compile_XML_Parameter(input(1), folder / "no such folder"), Error);
    // netloader_program joins the folder and the program name in the given style, adding .exe only
    // for Windows.
    EXPECT_EQ(netloader_program(R"(C:\GC)", PathStyle::Windows), R"(C:\GC\Netloader.exe)");
    EXPECT_EQ(netloader_program("/opt/gc", PathStyle::Posix), "/opt/gc/Netloader");
}

// Valid_IP returns the four parts as text or nothing. Blanks around the whole and around each part
// are dropped, and each part must be a number from 0 to 255, kept as written, so "0x0A" stays
// "0x0A". Anything after the fourth part, an empty part or fewer than four parts gives nothing.
TEST(ValidIp, AddressesAndTheirParts) {
    struct Case {
        const char* text;
        bool valid;
        std::array<std::string, 4> parts;
    };
    const Case cases[] = {
        {"192.168.2.205", true, {"192", "168", "2", "205"}},
        {"  10. 0 .0.1 ", true, {"10", "0", "0", "1"}},
        {"0.0.0.0", true, {"0", "0", "0", "0"}},
        {"255.255.255.255", true, {"255", "255", "255", "255"}},
        {"0x0A.0.0.1", true, {"0x0A", "0", "0", "1"}},  // numbers follow the integer-text rule
        {"256.1.1.1", false, {}},
        {"1.2.3.-1", false, {}},
        {"1.2.3", false, {}},         // fewer than three dots
        {"192168", false, {}},
        {"1..2.3", false, {}},        // an empty part
        {"1.2.3.", false, {}},
        {"1.2.3.4.5", false, {}},     // trailing characters
        {"1.2.3.4x", false, {}},
        {"1.2.3.4 5", false, {}},
        {"a.b.c.d", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        const auto parts = Valid_IP(c.text);
        EXPECT_EQ(parts.has_value(), c.valid) << '"' << c.text << '"';
        // The parts are compared only when both sides call the address valid. A wrongly accepted
        // or rejected case is reported once, by the has_value check.
        if (parts && c.valid) {
            EXPECT_EQ(*parts, c.parts) << c.text;
        }
    }
}

}  // namespace
