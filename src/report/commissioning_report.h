// The commissioning report an installer hands over with a gateway: what was
// configured, what the check says of it, which images were written (with
// their SHA-256) and, when asked, one poll of the live values. The report is
// built here as plain data (sections of fields, lines and tables) from the
// project's files through the same readers the windows and the command line
// use, then rendered as HTML; the PDF is that HTML laid out by Qt
// (report_pdf_qt.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/text_source.h"
#include "live/register_values.h"

namespace gatecraft::report {

struct ReportTable {
    std::vector<std::string> header;  // repeated on every page the table spans
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> flagged;        // one per row: shown as a fault (an overlap)
    int code_column = -1;             // a column of codes (digests): fixed width, never wrapped
};

struct ReportField {
    std::string label;
    std::string value;
};

struct ReportSection {
    std::string title;
    std::vector<ReportField> fields;
    std::vector<std::string> lines;
    std::optional<ReportTable> table;
};

struct CommissioningReport {
    std::string title;
    std::vector<ReportSection> sections;  // in the order they are printed
};

// One poll of the live values, taken by the caller (it owns the connection).
struct LivePoll {
    std::vector<live::LiveRegister> map;
    std::vector<live::LiveValue> values;  // one per range of `map`
    std::string gateway;                  // "127.0.0.1:1502", "/dev/ttyUSB0"
    std::chrono::system_clock::time_point taken_at;
};

struct ReportInput {
    std::filesystem::path project_folder;
    int profile = 1;
    std::chrono::system_clock::time_point made_at;
    std::optional<LivePoll> live;
};

// Reads the project (ParGen.xml, M_Bus.xml, the images in bin) and builds the
// report in the language of `texts`. Throws gatecraft::Error naming the file
// when one cannot be read; a project that does not compile still gets its
// report, with the refusal under the check and no register map.
CommissioningReport build_report(const ReportInput& input, const TextSource& texts);

// The whole report as one HTML document (UTF-8), tables with their header rows
// in <thead> so a paged layout repeats them.
std::string report_html(const CommissioningReport& report);

// "2026-12-13 09:41:07 +0100": local time with its offset, unambiguous for a
// customer in another time zone.
std::string report_time_text(std::chrono::system_clock::time_point at);

// The images in a bin folder: name, size in bytes, SHA-256; in name order.
struct ImageDigest {
    std::string name;
    uintmax_t size = 0;
    std::string sha256;
};
std::vector<ImageDigest> bin_image_digests(const std::filesystem::path& bin_folder);

}  // namespace gatecraft::report
