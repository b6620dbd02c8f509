// Netloader stand-in: takes its job from "Netloader.xml" in its own folder,
// as the real network loader does, checks the job's shape and writes
// "Netloader.log" beside it: the device address and each operation's bank
// type and file, main processor first, then the ESP32's. Exit code 0 for a
// job it could read, 1 otherwise. It talks to no device.
#include <filesystem>
#include <fstream>
#include <iostream>

#include <pugixml.hpp>

namespace fs = std::filesystem;

namespace {

void list_operations(std::ofstream& log, const char* processor, const pugi::xml_node& operations) {
    for (pugi::xml_node op : operations.children("Operation")) {
        log << processor << ' ' << op.child_value("Ope_Bank_Type") << ' ' << op.child_value("Ope_FileName") << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    const fs::path self = fs::canonical(fs::path(argc > 0 ? argv[0] : "Netloader"), ec);
    const fs::path folder = ec ? fs::current_path() : self.parent_path();
    pugi::xml_document job;
    if (!job.load_file((folder / "Netloader.xml").c_str())) {
        std::cerr << "Netloader: no readable job in " << folder << '\n';
        return 1;
    }
    const pugi::xml_node root = job.child("Netloader");
    if (!root || std::string(root.child_value("Version")) != "1000") {
        std::cerr << "Netloader: not a job of version 1000\n";
        return 1;
    }
    std::ofstream log(folder / "Netloader.log", std::ios::trunc);
    log << "IP " << root.child_value("IP_Address_Dev") << '\n';
    list_operations(log, "main", root.child("Operations"));
    list_operations(log, "esp32", root.child("ESP32").child("Operations"));
    return log ? 0 : 1;
}
