// The live values over a session: see live_log.h.
#include "live/live_log.h"

#include <cstdio>
#include <system_error>

#include "common/error.h"
#include "common/utf8_path.h"
#include "compiler/register_map.h"

namespace gatecraft::live {
namespace {

// A field holding a comma, a quote, CR or LF is wrapped in quotes with each inner quote doubled,
// so say "hi" becomes "say ""hi""". Any other field, the empty one included, passes unchanged.
std::string csv_field(const std::string& f) {
    if (f.find_first_of(",\"\r\n") == std::string::npos) return f;
    std::string s = "\"";
    for (char c : f) s += c == '"' ? std::string("\"\"") : std::string(1, c);
    return s + "\"";
}

}  // namespace

std::string words_text(const std::vector<uint16_t>& words) {
    std::string raw;
    char buf[8];
    for (uint16_t w : words) {
        // Each word is printed as four uppercase hex digits, with a space before every word but
        // the first. For example {1, 0x86A0} gives "0001 86A0". The buffer of 8 holds the space,
        // four digits and the terminator.
        std::snprintf(buf, sizeof buf, "%s%04X", raw.empty() ? "" : " ", w);
        raw += buf;
    }
    return raw;
}

std::string iso8601_utc(WallClock::time_point t) {
    using namespace std::chrono;
    const auto ms = time_point_cast<milliseconds>(t);
    // The day is floored from the millisecond time, so ms - day is never negative and hh_mm_ss
    // splits it into hours, minutes, seconds and milliseconds of that UTC day.
    const sys_days day = floor<days>(ms);
    const year_month_day ymd(day);
    const hh_mm_ss<milliseconds> time(ms - day);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return buf;
}

std::string live_csv_header(bool with_time) {
    return std::string(with_time ? "time," : "") + "first,last,kind,node,variable,raw,value,unit,status\r\n";
}

std::string live_csv_rows(const std::vector<LiveRegister>& map, const std::vector<LiveValue>& values,
                          const std::string& time) {
    std::string out;
    // Rows stop at the shorter of map and values, so extra entries in either are left out.
    for (size_t i = 0; i < map.size() && i < values.size(); ++i) {
        const auto& r = map[i].range;
        if (!time.empty()) out += time + ",";
        // The node column joins position and description with a space. The raw column skips
        // csv_field because words_text yields only hex digits and spaces.
        out += std::to_string(r.first) + "," + std::to_string(r.last) + "," +
               csv_field(compiler::register_kind_text(r.kind)) + "," +
               csv_field(std::to_string(r.node_position) + " " + r.node_description) + "," +
               csv_field(r.variable_description) + "," + words_text(values[i].raw) + "," + csv_field(values[i].text) +
               "," + csv_field(shown_unit(map[i])) + "," + csv_field(status_text(values[i])) + "\r\n";
    }
    return out;
}

std::string live_values_csv(const std::vector<LiveRegister>& map, const std::vector<LiveValue>& values) {
    return live_csv_header(false) + live_csv_rows(map, values, {});
}

void LiveHistory::add_poll(const std::vector<LiveValue>& values, WallClock::time_point time) {
    // rows_ grows to the largest poll seen and never shrinks until clear(), so a shorter poll
    // leaves the later rows' points in place.
    if (rows_.size() < values.size()) rows_.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // A row whose value has no number, or was not answered, gets no point this poll and keeps
        // its earlier points.
        if (!values[i].number || !values[i].answered) continue;
        std::deque<TrendPoint>& points = rows_[i];
        // After the push the oldest points are dropped down to points_per_row_. With 3600, the
        // 3601st point removes the first one.
        points.push_back({time, *values[i].number});
        while (points.size() > points_per_row_) points.pop_front();
    }
}

const std::deque<TrendPoint>& LiveHistory::row(size_t index) const {
    // A function-local static empty deque lets an out-of-range index return a valid reference
    // without growing rows_.
    static const std::deque<TrendPoint> kNone;
    return index < rows_.size() ? rows_[index] : kNone;
}

size_t LiveHistory::total_points() const {
    size_t n = 0;
    for (const auto& r : rows_) n += r.size();
    return n;
}

LiveRecordFile::LiveRecordFile(const std::filesystem::path& file) : file_(file) {
    std::error_code ec;
    // Emptiness is checked before opening, because opening in append mode creates the file. A
    // missing or zero-length file counts as empty, so the header goes in only once.
    const bool empty = !std::filesystem::exists(file, ec) || std::filesystem::file_size(file, ec) == 0;
    if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) {
        throw Error("\"" + utf8_from_path(file) + "\" is not a file");
    }
    // Binary mode writes the "\r\n" row ends as they are. Append mode keeps the rows of earlier
    // sessions and puts each block at the end.
    out_.open(file, std::ios::binary | std::ios::app);
    if (!out_) throw Error("\"" + utf8_from_path(file) + "\" cannot be opened for writing");
    if (empty) write(live_csv_header(true));
}

void LiveRecordFile::append_poll(const std::vector<LiveRegister>& map, const std::vector<LiveValue>& values,
                                 WallClock::time_point time) {
    write(live_csv_rows(map, values, iso8601_utc(time)));
    // polls_ counts only blocks that were written, because write throws before this increment is
    // reached.
    ++polls_;
}

void LiveRecordFile::write(const std::string& text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
    // The check after the flush catches a failed write or flush. The stream's fail state is
    // sticky, so every later write throws too.
    if (!out_) throw Error("\"" + utf8_from_path(file_) + "\" could not be written");
}

}  // namespace gatecraft::live
