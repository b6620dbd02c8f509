// JSON pieces shared by the wired and the wireless decode commands, so both
// print the same record keys.
#pragma once

#include <string>
#include <vector>

#include "scan/mbus_records.h"

namespace gatecraft::cli {

std::string json_string(const std::string& s);
std::string json_number(long double v);
// The "records" array body, one object per variable, each line opened by `indent`.
std::string records_json(const std::vector<scan::TVariable_MBus>& variables, const std::string& indent);

// decode --wmbus: the options, and the run (in cmd_decode_wmbus.cpp).
struct WmbusDecodeArgs {
    std::string hex;
    std::string key;
    bool radiocrafts = false;
    bool telit = false;
    bool json = false;
};
int run_decode_wmbus(const WmbusDecodeArgs& args);

}  // namespace gatecraft::cli
