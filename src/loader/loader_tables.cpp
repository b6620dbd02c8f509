// The status lines of the loader window: labels, texts and colours.
#include <array>

#include "loader/auto_update.h"

namespace gatecraft::loader {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kLime{0, 255, 0};
constexpr Rgb kGreen{0, 128, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGrey{128, 128, 128};

// One row for each status: its text and the colour it is shown in.
struct StatusRow {
    Status status;
    std::string_view text;
    Rgb colour;
};

// In the order of enum class Status.
constexpr std::array<StatusRow, 12> kStatusRows{{
    {Status::Waiting, "Waiting...", kBlack},
    {Status::Ok, "OK", kLime},
    {Status::DeviceNotFound, "Device Not Found", kRed},
    {Status::Protection, "PROTECTION", kRed},
    {Status::NotUsed, "Not Used", kGrey},
    {Status::WriteInProgress, "Write in Progress...", kGreen},
    {Status::ReadInProgress, "Read in Progress...", kBlue},
    {Status::Error, "Error", kRed},
    {Status::ErrorAfterRead, "Error After Read", kRed},
    {Status::FileFirmwareNotFound, "File Firmware not found", kRed},
    {Status::FileProjectNotFound, "File Project not found", kRed},
    {Status::TooLarge, "Error: File Too Large", kRed},
}};

// The table is indexed by the enum's value, so its rows must keep the enum's order and every
// Status value must be below 12.
const StatusRow& row(Status status) { return kStatusRows[static_cast<size_t>(status)]; }

}  // namespace

std::string_view line_label(StatusLine line) {
    switch (line) {
        case StatusLine::Init: return "INIT :";
        case StatusLine::Firmware: return "FIRMWARE :";
        case StatusLine::Project: return "PROJECT :";
    }
    // Reached only for a value outside the three named lines; it gives an empty label.
    return {};
}

std::string_view status_text(Status status) { return row(status).text; }
Rgb status_colour(Status status) { return row(status).colour; }
// NotUsed counts as a success as well as Ok, so a line that was skipped does not fail the run.
bool status_is_success(Status status) { return status == Status::Ok || status == Status::NotUsed; }

}  // namespace gatecraft::loader
