// gatecraft-cli decode: checks a wired long frame as the scan does and prints
// what the decoder makes of it, as the scan window's tree lines or as JSON.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "command_registry.h"
#include "common/atomic_file.h"
#include "common/error.h"
#include "common/utf8_path.h"
#include "decode_wmbus.h"
#include "scan_json.h"
#include "scan/record_decoder.h"
#include "scan/tree_lines.h"
#include "scan/wired_frame.h"

namespace gatecraft::cli {
namespace {

// Arguments of the wired decode. run_decode reads the hex text from --file when it is given, from
// standard input when the only token is "-", and otherwise from the tokens joined with blanks.
struct DecodeArgs {
    std::vector<std::string> hex;
    std::string file;
    bool json = false;
};

void print_json(const scan::TSlave_MBus& s, const scan::WiredAnswerResult& r) {
    std::ostringstream o;
    o << "{\n  \"slave\": " << slave_json(s) << ",\n"
      << "  \"last_frame\": " << (r.last_frame ? "true" : "false")
      << ",\n  \"stop\": " << json_string(std::string(scan::decode_stop_text(r.records.stop)))
      << ",\n  \"records\": [";
    // Each record after the first is preceded by a comma and a line break, so the array reads as
    // one record per line.
    for (size_t i = 0; i < s.List_Var.size(); ++i) o << (i ? ",\n" : "\n") << "    " << record_json(s.List_Var[i]);
    // A slave without variables closes the array on the same line as "[]" instead of leaving an
    // empty indented block.
    o << (s.List_Var.empty() ? "]\n}\n" : "\n  ]\n}\n");
    std::cout << o.str();
}

void print_tree(const scan::TSlave_MBus& s, const scan::WiredAnswerResult& r) {
    std::cout << slave_tree_text(s);
    // The stop reason and byte offset are printed only when decoding stopped before the regular
    // end of the records; stop_offset counts bytes into the record data.
    if (r.records.stop != scan::DecodeStop::end_of_records) {
        std::cout << "Decoding ended at record byte " << r.records.stop_offset << ": "
                  << scan::decode_stop_text(r.records.stop) << "\n";
    }
    if (!r.last_frame) std::cout << "The meter announces more records.\n";
}

int run_decode(const DecodeArgs& args) {
    std::string text;
    if (!args.file.empty()) {
        text = read_file_text(path_from_utf8(args.file), FileKind::FrameText);
    } else if (args.hex.size() == 1 && args.hex[0] == "-") {
        // Standard input is bounded like a frame file: an endless stream is not a frame.
        const uintmax_t limit = file_size_limit(FileKind::FrameText);
        char chunk[4096];
        // read() fails on a short last chunk but gcount() still reports the bytes it got, so the
        // loop also keeps a partial final chunk. The size check after each append means at most
        // one chunk beyond the limit is ever held.
        while (std::cin.read(chunk, sizeof chunk) || std::cin.gcount() > 0) {
            text.append(chunk, static_cast<size_t>(std::cin.gcount()));
            if (text.size() > limit)
                throw Error("Standard input is larger than the " + std::to_string(limit) +
                            " bytes a frame file can have");
        }
    } else {
        // The blank appended after each token lets bytes be split over several arguments, such as
        // 68 1F 1F 68, before parse_hex_bytes sees one text.
        for (const auto& h : args.hex) text += h + " ";
    }
    const auto bytes = scan::parse_hex_bytes(text);
    if (!bytes) {
        std::cerr << "Not a frame in hex: write bytes as pairs of hex digits, e.g. 68 1F 1F 68 ...\n";
        return 1;
    }
    // Every fault found is printed, joined by "; " after one leading blank. Two faults A and B
    // print as "Not a valid data answer: A; B".
    const auto faults = scan::check_long_frame(*bytes);
    if (!faults.empty()) {
        std::cerr << "Not a valid data answer:";
        for (size_t i = 0; i < faults.size(); ++i)
            std::cerr << (i ? "; " : " ") << scan::frame_fault_text(faults[i]);
        std::cerr << "\n";
        return 1;
    }
    std::vector<scan::TSlave_MBus> slaves;
    // The decoder fills the slaves vector and reports in slave_index which entry the frame was
    // decoded into. Both printers read that entry together with the result's stop reason.
    const auto result = scan::decode_wired_answer(*bytes, slaves);
    if (args.json) print_json(slaves[result.slave_index], result);
    else print_tree(slaves[result.slave_index], result);
    return 0;
}

const CommandRegistration kRegistration{
    "decode", [](CLI::App& app, const Context&) -> std::function<int()> {
        auto args = std::make_shared<DecodeArgs>();
        auto* sub = app.add_subcommand(
            "decode", "Check a wired M-Bus long frame (or with --wmbus a wireless telegram) as the scan does and decode its records");
        sub->add_option("hex", args->hex, "the frame as hex bytes (blanks allowed), or - for stdin");
        sub->add_option("--file", args->file, "read the hex frame from a file");
        sub->add_flag("--json", args->json, "print JSON objects with typed numbers");
        auto wmbus = std::make_shared<WmbusDecodeArgs>();
        add_wmbus_decode_options(sub, *wmbus);
        // --wmbus takes precedence: when it is given, the positional hex and --file are ignored.
        // --json is copied across because the wireless arguments carry their own json field.
        return [args, wmbus] {
            if (!wmbus->hex.empty()) {
                wmbus->json = args->json;
                return run_decode_wmbus(*wmbus);
            }
            // With no source at all, the usage line is printed and the command exits with 1 before
            // run_decode is reached.
            if (args->hex.empty() && args->file.empty()) {
                std::cerr << "decode: give the frame as hex, - for standard input, or --file F\n";
                return 1;
            }
            return run_decode(*args);
        };
    }};

}  // namespace
}  // namespace gatecraft::cli
