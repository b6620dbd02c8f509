// decode --wmbus: the options the decode command adds, and the run.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace gatecraft::cli {

struct WmbusDecodeArgs {
    std::string hex;
    std::string key;
    bool radiocrafts = false;
    bool telit = false;
    bool json = false;
};

void add_wmbus_decode_options(CLI::App* decode, WmbusDecodeArgs& args);
int run_decode_wmbus(const WmbusDecodeArgs& args);

}  // namespace gatecraft::cli
