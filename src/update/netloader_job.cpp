// The network loader's job file: see netloader_job.h. The rows below are the
// write operations Netloader carries out, in the order it carries them out.
#include "update/netloader_job.h"

#include <span>
#include <sstream>
#include <vector>

#include <pugixml.hpp>

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/int_text.h"
#include "common/profile.h"
#include "common/text_trim.h"

namespace gatecraft {
namespace {

// Values every job carries; the boot ports are those of the gateway's bootloader.
constexpr std::string_view kJobVersion = "1000";
// The application port appears only in the job's head; the boot pair appears there and again in
// each operation as Ope_Port and Ope_Port_Sec.
constexpr std::string_view kApplicationPort = "10000";
constexpr std::string_view kBootPort = "2008";
constexpr std::string_view kBootPortSec = "2007";
// The first value goes into the job's head, and the ESP32 value goes only into the ESP32 section.
constexpr std::string_view kAddressProtection = "0x78000";
constexpr std::string_view kEsp32AddressProtection = "0x7800";
// Written as Ope_Command_CSS in every operation, whatever that operation's Ope_Write_CSS is.
constexpr std::string_view kCommandCss = "0x0B";

// One row per profile that has a job; find_job_profile scans linearly, so if a profile number
// appeared twice, its first row would win.
struct JobProfile {
    int profile;
    std::string_view title;
    // One Protection element is written per non-empty entry, in array order: profile 6 gives two
    // elements and profile 1001 gives one.
    std::array<std::string_view, 3> protections;  // empty entries unused
    std::string_view device_literal;
    bool esp32;  // the radio/Ethernet co-processor section
};

// clang-format off
constexpr std::array<JobProfile, 7> kJobProfiles{{
    {1,    "Orvane - CFG7410-B2 Ethernet Update", {"0x6A", "0xD4", "0x190"}, " GW7410", true},
    {1001, "Orvane - Ethernet Update",            {"0x15D", "", ""},         " GW7410", true},
    {2,    "Orvane - CFG7420-B2 Ethernet Update", {"0x15D", "", ""},         " GW7420", false},
    {3,    "Orvane - CFG7430-B2 Ethernet Update", {"0x17C", "", ""},         " GW7430", false},
    {6,    "Orvane - CFG7460 Ethernet Update",    {"0xF9", "0x152", ""},     " GW7460", false},
    {7,    "Orvane - CFG7470 Ethernet Update",    {"0xFA", "0x153", ""},     " GW7470", false},
    {1007, "Orvane - Ethernet Update",            {"0x15D", "", ""},         " GW7470", false},
}};
// clang-format on

const JobProfile* find_job_profile(int profile) {
    // A nullptr result is how has_netloader_job and netloader_job_xml recognise a profile without
    // a job.
    for (const auto& p : kJobProfiles)
        if (p.profile == profile) return &p;
    return nullptr;
}

// The image picks which option box enables the row, which read-back box applies and the
// Ope_Bank_Type value (1 for firmware, 2 for configuration).
enum class Image { Firmware, Configuration };  // decides the box, bank and read-back
// Master takes the workspace's MASTER folder as the prefix, and Bin takes the project's bin
// folder.
enum class Folder { Master, Bin };
// ByConf is settled by after_text when the job is written; Zero and One are written as they stand.
enum class After { ByConf, Zero, One };        // Ope_GoToApp_After

// The optional "write internal data" children, written only where a row has them.
struct Wid {
    // These four values become the Ope_Write_Internal_Data and Ope_WID_* elements; operation skips
    // them only for a pointer equal to &kWidNone.
    std::string_view write, address, command, data;
};
constexpr Wid kWidNone{};
constexpr Wid kWidBoot{"0", "0x78300", "0x0B", ""};
constexpr Wid kWidEsp32{"0", "0x07810", "0x02", "0x00, 0x00, 0x00, 0x01"};
constexpr Wid kWidWireless{"1", "0x78200", "0x0B", "0x00"};

// The strings are written into the file verbatim, without any check.
struct Operation {
    Image image;
    std::string_view protection_enabled;
    Folder folder;
    std::string_view file;  // the firmware row of 2, 3, 6, 7: empty, named by profile
    std::string_view start_address;
    bool write_css;
    std::string_view address_css;
    const Wid* wid;
    After after;
};

// clang-format off
// Model 7410, main processor: two firmware builds told apart by the protection word.
constexpr Operation kMain7410[] = {
    {Image::Firmware,      "0x6A, 0xD4", Folder::Master, "Sim7410-B2.sim",      "0x8000",  true,  "0x78100", &kWidBoot, After::ByConf},
    {Image::Firmware,      "0x190",      Folder::Master, "Sim7410-B2_B209.sim", "0x8000",  true,  "0x78100", &kWidBoot, After::ByConf},
    {Image::Configuration, "0x6A, 0xD4", Folder::Bin,    "bank.bin",            "0x50000", false, "0x50100", &kWidBoot, After::One},
    {Image::Configuration, "0x190",      Folder::Bin,    "bank1.bin",           "0x68000", false, "0x50100", &kWidBoot, After::Zero},
    {Image::Configuration, "0x190",      Folder::Bin,    "bank2.bin",           "0x50800", false, "0x50100", &kWidBoot, After::One},
};
// Model 7410, ESP32 co-processor.
constexpr Operation kEsp32[] = {
    {Image::Firmware,      "", Folder::Master, "Sim7410_ESP32.sim", "0x110000", false, "0x78100", &kWidNone,  After::ByConf},
    {Image::Configuration, "", Folder::Bin,    "bank1_ESP32.bin",   "0x09000",  false, "0x50100", &kWidEsp32, After::Zero},
    {Image::Configuration, "", Folder::Bin,    "bank2_ESP32.bin",   "0x310000", false, "0x50100", &kWidEsp32, After::One},
};
// Models 7420, 7430 (Ethernet variant), 7460 and 7470.
constexpr Operation kMainOthers[] = {
    {Image::Firmware,      "", Folder::Master, "",          "0x8000",  true,  "0x78100", &kWidNone, After::ByConf},
    {Image::Configuration, "", Folder::Bin,    "bank1.bin", "0x68000", false, "0x50100", &kWidNone, After::Zero},
    {Image::Configuration, "", Folder::Bin,    "bank2.bin", "0x50800", false, "0x50100", &kWidNone, After::One},
};
// The same as the third kMainOthers row except for kWidWireless; main_operations puts it in that
// row's place for profiles 6 and 7.
constexpr Operation kBank2Wireless =
    {Image::Configuration, "", Folder::Bin,    "bank2.bin", "0x50800", false, "0x50100", &kWidWireless, After::One};
// clang-format on

std::string_view firmware_of_others(int profile) {
    // Names the firmware file of kMainOthers' first row; any other profile gives an empty name,
    // which leaves Ope_FileName as the bare MASTER prefix.
    switch (profile) {
        case 2: return "sim7420K.sim";
        case 3: return "sim7430K.sim";
        case 6: return "sim7460.sim";
        case 7: return "sim7470.sim";
        default: return "";
    }
}

// The main processor's operations of a profile; 1001 and 1007 have none.
std::vector<Operation> main_operations(int profile) {
    // Profile 1 uses its own five rows; any other profile except 1001 and 1007 falls through to
    // the three kMainOthers rows.
    if (profile == 1) return {std::begin(kMain7410), std::end(kMain7410)};
    if (profile == 1001 || profile == 1007) return {};
    // The rows are copied, so patching entries 0 and 2 never touches the constexpr table.
    std::vector<Operation> ops(std::begin(kMainOthers), std::end(kMainOthers));
    ops[0].file = firmware_of_others(profile);
    if (profile == 6 || profile == 7) ops[2] = kBank2Wireless;  // the radio module restarts on new settings
    return ops;
}

// Where a text stops being one that XML 1.0 can carry: a control character
// (a line break would not even come back as itself), bytes that are not UTF-8,
// or U+FFFE / U+FFFF. Empty when all of it can.
std::string xml_text_fault(std::string_view s, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    for (at = 0; at < s.size();) {
        const uint8_t b = byte(at);
        // This range includes tab, line feed and carriage return, so those are refused as well.
        if (b < 0x20) return "a control character";
        if (b < 0x80) {
            ++at;
            continue;
        }
        // The lead byte gives the length and the range the second byte must lie in
        // (no overlong forms, no surrogates, nothing above U+10FFFF).
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        // Two-byte leads start at 0xC2 because 0xC0 and 0xC1 would encode only overlong ASCII
        // values; for example, C3 A9 passes with a second byte in 0x80..0xBF.
        if (b >= 0xC2 && b <= 0xDF) length = 2;
        else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            // After E0 the second byte must be A0 or higher to rule out overlong forms, and after
            // ED it may be at most 9F to keep out the surrogates.
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            // After F0 the second byte must be 90 or higher to rule out overlong forms, and after
            // F4 it may be at most 8F to stay within U+10FFFF.
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        }
        // Length 0 covers a continuation byte in the lead position and F5..FF; a sequence cut off
        // by the end of the text is refused as well.
        if (length == 0 || at + length > s.size()) return "bytes that are not UTF-8";
        for (size_t k = 1; k < length; ++k) {
            const uint8_t c = byte(at + k);
            // Only the second byte has the narrowed range; the third and fourth bytes need
            // 0x80..0xBF.
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return "bytes that are not UTF-8";
        }
        // EF BF BE and EF BF BF are U+FFFE and U+FFFF; this test runs after the length check, so
        // reading at + 2 stays inside the text.
        if (b == 0xEF && byte(at + 1) == 0xBF && byte(at + 2) >= 0xBE) return "a character XML cannot carry";
        at += length;
    }
    return {};
}

// The text with every byte outside printable ASCII and valid UTF-8 shown as \xNN.
std::string shown_text(std::string_view s) {
    // The loop copies the longest valid run, escapes exactly one byte and resumes after it; for
    // example, C3 28 becomes "\xC3(" because C3 fails on its second byte, and "(" then starts a
    // new valid run.
    std::string out;
    static constexpr char kHex[] = "0123456789ABCDEF";
    size_t at = 0;
    while (at < s.size()) {
        std::string_view rest = s.substr(at);
        size_t fault = 0;
        // An empty fault text means the rest is valid, so the whole rest is copied and the loop
        // ends.
        if (xml_text_fault(rest, fault).empty()) fault = rest.size();
        out += rest.substr(0, fault);
        at += fault;
        if (at < s.size()) {
            const auto b = static_cast<uint8_t>(s[at++]);
            out += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        }
    }
    return out;
}

// A folder whose name the job file cannot carry is refused: Netloader would
// be handed a file that is not well-formed XML.
void check_folder_text(std::string_view what, const std::string& folder) {
    // Adding 1 makes the reported position count from one, so a line break as the fifth byte is
    // reported "at byte 5".
    size_t at = 0;
    const std::string fault = xml_text_fault(folder, at);
    if (fault.empty()) return;
    throw Error("The " + std::string(what) + " \"" + shown_text(folder) + "\" holds " + fault + " at byte " +
                std::to_string(at + 1) + ", which the job file " + std::string(kNetloaderJobFile) +
                " (XML 1.0) cannot carry: rename the folder");
}

// The copy into std::string gives pugixml a zero-terminated text; the value is stored as element
// text, so pugixml escapes it when the document is saved.
void add(pugi::xml_node parent, const char* name, std::string_view text) {
    parent.append_child(name).text().set(std::string(text).c_str());
}

class JobWriter {
public:
    // The separator follows the target style, not the host, and each prefix ends with it; for
    // example, Windows style with project folder C:\p gives the prefix C:\p\bin\.
    explicit JobWriter(const NetloaderJobInput& in) : in_(in) {
        const char sep = in.style == PathStyle::Windows ? '\\' : '/';
        master_ = in.master_folder + sep;
        bin_ = in.project_folder + sep + "bin" + sep;
    }

    // Each call appends one Operations element, even when the option boxes filter out every row.
    void operations(pugi::xml_node parent, std::span<const Operation> rows) const {
        pugi::xml_node list = parent.append_child("Operations");
        for (const Operation& op : rows) {
            const bool firmware = op.image == Image::Firmware;
            // Firmware rows need options.firmware, and configuration rows need
            // options.configuration.
            if (firmware ? !in_.options.firmware : !in_.options.configuration) continue;
            operation(list, op, firmware);
        }
    }

private:
    // The elements are written in the order of the calls below.
    void operation(pugi::xml_node list, const Operation& op, bool firmware) const {
        pugi::xml_node o = list.append_child("Operation");
        add(o, "Ope_Protection_Enabled", op.protection_enabled);
        add(o, "Ope_GoToBoot_Before", "0");
        add(o, "Ope_GoToApp_Before", "0");
        add(o, "Ope_IP_Address", "");
        add(o, "Ope_Port", kBootPort);
        add(o, "Ope_Port_Sec", kBootPortSec);
        add(o, "Ope_Erase_Memory", "0");
        add(o, "Ope_FileName", (op.folder == Folder::Master ? master_ : bin_) + std::string(op.file));
        add(o, "Ope_Start_Address", op.start_address);
        add(o, "Ope_Memory_Type", "0");
        add(o, "Ope_Bank_Type", firmware ? "1" : "2");
        // The read-back box is chosen by the row's image, not by the write box.
        const bool read_back = firmware ? in_.options.read_firmware : in_.options.read_configuration;
        add(o, "Ope_Read_Back", read_back ? "1" : "0");
        add(o, "Ope_Write_CSS", op.write_css ? "1" : "0");
        add(o, "Ope_Address_CSS", op.address_css);
        add(o, "Ope_Command_CSS", kCommandCss);
        // The test compares pointers, so only rows pointing at kWidNone leave out the four
        // internal-data elements.
        if (op.wid != &kWidNone) {
            add(o, "Ope_Write_Internal_Data", op.wid->write);
            add(o, "Ope_WID_Address", op.wid->address);
            add(o, "Ope_WID_Command", op.wid->command);
            add(o, "Ope_WID_Data", op.wid->data);
        }
        add(o, "Ope_GoToApp_After", after_text(op.after));
    }

    // A firmware write restarts the application only when no configuration follows it.
    std::string_view after_text(After after) const {
        // For example, with firmware only selected, ByConf gives "1"; with configuration also
        // selected, it gives "0".
        switch (after) {
            case After::ByConf: return in_.options.configuration ? "0" : "1";
            case After::Zero: return "0";
            case After::One: return "1";
        }
        // Reached only for a value outside the enumeration.
        return "0";
    }

    // The writer holds a reference, so it must not outlive its input; netloader_job_xml keeps both
    // in one scope.
    const NetloaderJobInput& in_;
    std::string master_;
    std::string bin_;
};

}  // namespace

bool has_netloader_job(int profile) { return find_job_profile(profile) != nullptr; }

// Returns an empty view for a profile without a row.
std::string_view ethernet_device_literal(int profile) {
    const JobProfile* p = find_job_profile(profile);
    return p ? p->device_literal : std::string_view();
}

// The profile and both folder names are checked before any XML is built, so a refused input throws
// without producing partial text.
std::string netloader_job_xml(const NetloaderJobInput& input) {
    const JobProfile* profile = find_job_profile(input.profile);
    if (!profile) {
        throw Error("Profile " + std::to_string(input.profile) + " has no Ethernet update through Netloader");
    }
    check_folder_text("workspace's MASTER folder", input.master_folder);
    check_folder_text("project folder", input.project_folder);
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";

    pugi::xml_node root = doc.append_child("Netloader");
    add(root, "Version", kJobVersion);
    add(root, "Title", profile->title);
    add(root, "IP_Address_Dev", input.ip_address);
    add(root, "Application_Port", kApplicationPort);
    add(root, "Boot_Port", kBootPort);
    add(root, "Boot_Port_Sec", kBootPortSec);
    add(root, "Address_Protection", kAddressProtection);
    pugi::xml_node protections = root.append_child("Protections");
    for (std::string_view value : profile->protections)
        if (!value.empty()) add(protections, "Protection", value);

    const JobWriter writer(input);
    // For 1001 and 1007, main_operations is empty, but an Operations element is still written
    // under the root.
    writer.operations(root, main_operations(input.profile));
    // Only rows flagged esp32, which are profiles 1 and 1001, get an ESP32 section, and it comes
    // after the main Operations.
    if (profile->esp32) {
        pugi::xml_node esp32 = root.append_child("ESP32");
        add(esp32, "Address_Protection", kEsp32AddressProtection);
        writer.operations(esp32, kEsp32);
    }

    // Empty values keep an opening and a closing tag: every value is element text.
    std::ostringstream out;
    // The output uses a two-space indent; format_no_empty_element_tags writes an empty value such
    // as Ope_IP_Address as an opening and a closing tag.
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_empty_element_tags, pugi::encoding_utf8);
    return out.str();
}

// The job text is built before the file is touched, so a refused profile or folder leaves the old
// job in place.
std::filesystem::path Compile_XML_Parameter(const NetloaderJobInput& input, const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / std::string(kNetloaderJobFile);
    write_file_atomically(file, netloader_job_xml(input));
    return file;
}

std::string netloader_program(const std::string& workspace, PathStyle style) {
    // The name is only joined to the workspace; whether the program exists is not checked.
    return style == PathStyle::Windows ? workspace + "\\Netloader.exe" : workspace + "/Netloader";
}

std::optional<std::array<std::string, 4>> Valid_IP(std::string_view text) {
    text = trim_blanks(text);
    std::array<std::string, 4> parts;
    for (int i = 0; i < 4; ++i) {
        std::string_view part = text;
        if (i < 3) {
            const size_t dot = text.find('.');
            if (dot == std::string_view::npos) return std::nullopt;
            part = text.substr(0, dot);
            text.remove_prefix(dot + 1);
        }
        part = trim_blanks(part);
        // An empty part or trailing text ("1.2.3.4.5", "1.2.3.4 x") is not a number.
        const std::optional<int32_t> value = part.empty() ? std::nullopt : parse_int(part);
        // A part that parses but falls outside 0..255, such as 256, makes the whole address
        // invalid.
        if (!value || *value < 0 || *value > 255) return std::nullopt;
        parts[static_cast<size_t>(i)] = std::string(part);
    }
    return parts;
}

// An empty result means the Netloader path; a profile unknown to find_profile, a serial-only model
// or a device variant other than 1 gives a sentence instead, such as "the project's device variant
// is 2 …".
std::string serial_only_reason(int profile, int device_variant) {
    const ProfileInfo* info = find_profile(profile);
    if (!info) return "profile " + std::to_string(profile) + " is not a model profile";
    switch (info->update_path) {
        case UpdatePath::Ethernet: return {};
        case UpdatePath::Serial:
            return "model " + std::to_string(info->model) + " is updated over the serial line (Romloader)";
        case UpdatePath::ByDeviceVariant:
            if (device_variant == 1) return {};
            return "the project's device variant is " + std::to_string(device_variant) +
                   " (Sel_Dev in ParGen.xml): that gateway is updated over the serial line (Romloader)";
    }
    // Reached only for an update path outside the enumeration.
    return {};
}

}  // namespace gatecraft
