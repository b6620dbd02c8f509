// Netloader stand-in: takes its job from "Netloader.xml" in its own folder,
// as the real network loader does, checks the job's shape and writes
// "Netloader.log" beside it: the device address and each operation's bank
// type and file, main processor first, then the ESP32's. Exit code 0 for a
// job it could read, 1 otherwise. It talks to no device.
#include <filesystem>
#include <fstream>
#include <iostream>

#include <pugixml.hpp>

#include "common/platform_paths.h"
#include "common/utf8_path.h"

namespace fs = std::filesystem;

namespace {

void list_operations(std::ofstream& log, const char* processor, const pugi::xml_node& operations) {
    for (pugi::xml_node op : operations.children("Operation")) {
        log << processor << ' ' << op.child_value("Ope_Bank_Type") << ' ' << op.child_value("Ope_FileName") << '\n';
    }
}

}  // namespace

int main() {
    // Its own folder from the system, not from argv[0]: on Windows that is in
    // the ANSI code page, which cannot spell every folder name.
    const fs::path folder = gatecraft::executable_folder();
    pugi::xml_document job;
    if (!job.load_file((folder / "Netloader.xml").c_str())) {
        std::cerr << "Netloader: no readable job in " << gatecraft::utf8_from_path(folder) << '\n';
        return 1;
    }
    const pugi::xml_node root = job.child("Netloader");
    if (!root || std::string(root.child_value("Version")) != "1000") {
        std::cerr << "Netloader: not a job of version 1000\n";
        return 1;
    }
    std::ofstream log(folder / "Netloader.log", std::ios::binary | std::ios::trunc);  // the same bytes on every system
    log << "IP " << root.child_value("IP_Address_Dev") << '\n';
    list_operations(log, "main", root.child("Operations"));
    list_operations(log, "esp32", root.child("ESP32").child("Operations"));
    return log ? 0 : 1;
}
