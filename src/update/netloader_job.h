// The network loader's job: the file "Netloader.xml" that tells Netloader which
// images to write into an Ethernet gateway and how, the address check of the
// Ethernet update window (Valid_IP) and the program that takes the job.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/serial_update.h"  // PathStyle

namespace gatecraft {

inline constexpr std::string_view kNetloaderJobFile = "Netloader.xml";

// The four boxes of the update window's second step, the same as the serial update's.
using NetloaderJobOptions = SerialUpdateOptions;

struct NetloaderJobInput {
    int profile = 1;
    PathStyle style = PathStyle::Windows;
    std::string ip_address;      // the four boxes joined by "."
    std::string master_folder;   // the workspace's MASTER folder
    std::string project_folder;  // the images lie in its bin folder
    NetloaderJobOptions options;
};

// Profiles that write a job for Netloader: 1, 1001, 2, 3 (device variant 1),
// 6, 7 and 1007.
bool has_netloader_job(int profile);

// The device literal the address label appends to text 58 (" GW7410"...);
// empty for the profiles without a job.
std::string_view ethernet_device_literal(int profile);

// The job as XML text (UTF-8, declaration, indented). Every value is element
// text and is escaped, so a project called "A & B <1>" gives a well-formed job.
// Throws gatecraft::Error for a profile without a job, and for a folder whose
// name XML 1.0 cannot carry (a control character, bytes that are not UTF-8),
// naming the folder with such bytes shown as \xNN.
std::string netloader_job_xml(const NetloaderJobInput& input);

// Compile_XML_Parameter: writes the job as "Netloader.xml" into `folder`
// (the workspace), replacing the old one atomically; returns the file.
// Throws gatecraft::Error when it cannot be written.
std::filesystem::path Compile_XML_Parameter(const NetloaderJobInput& input, const std::filesystem::path& folder);

// The network loader program in the workspace ("Netloader.exe" on Windows).
std::string netloader_program(const std::string& workspace, PathStyle style);

// Valid_IP: the four parts of a dotted address, trimmed, when each reads as a
// number in 0..255 (the integer-text rule); nothing otherwise. An address with
// fewer than three dots, an empty part or anything after the fourth number is
// not valid.
std::optional<std::array<std::string, 4>> Valid_IP(std::string_view text);

// Why a project is not written through Netloader, for the command line: empty
// when it is (profiles 6, 7, 1007; 1, 1001, 2, 3 with device variant 1).
std::string serial_only_reason(int profile, int device_variant);

}  // namespace gatecraft
