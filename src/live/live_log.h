// What the live values keep over a session: the trend of each row (its
// numbers over time, bounded so a window left polling for days keeps its
// memory) and the record file, a CSV to which every poll is appended until
// the user stops it. The window and `gatecraft-cli monitor --csv` write the
// same rows.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "live/register_values.h"

namespace gatecraft::live {

using WallClock = std::chrono::system_clock;

// Raw register words as shown and recorded: "0001 86A0".
std::string words_text(const std::vector<uint16_t>& words);

// "2026-12-13T07:53:18.250Z": UTC, milliseconds.
std::string iso8601_utc(WallClock::time_point t);

// The CSV columns of a poll's rows, header and rows. With a time, the rows
// start with it (the record file); without, they are one poll's table (copy
// and export).
std::string live_csv_header(bool with_time);
std::string live_csv_rows(const std::vector<LiveRegister>& map, const std::vector<LiveValue>& values,
                          const std::string& time);

// The numbers of every row over the session. Each row keeps its last
// `points_per_row` numbers (an hour at one poll a second by default): older
// points are dropped as new ones come, so the memory is rows × points at most,
// however long the window stays open.
struct TrendPoint {
    WallClock::time_point time;
    double value = 0;
};

class LiveHistory {
public:
    static constexpr size_t kDefaultPointsPerRow = 3600;

    explicit LiveHistory(size_t points_per_row = kDefaultPointsPerRow) : points_per_row_(points_per_row) {}

    // The numbers of one poll (one value per row of the map); rows without a
    // number (a failed read, a text) add no point.
    void add_poll(const std::vector<LiveValue>& values, WallClock::time_point time);
    void clear() { rows_.clear(); }

    const std::deque<TrendPoint>& row(size_t index) const;
    size_t rows() const { return rows_.size(); }
    size_t points_per_row() const { return points_per_row_; }
    size_t total_points() const;

private:
    size_t points_per_row_;
    std::vector<std::deque<TrendPoint>> rows_;
};

// The record file: opened for appending (the header only into an empty
// file), one block of rows per poll, flushed at once so that a program that
// is stopped leaves every poll it took in the file. Throws gatecraft::Error
// naming the file when it cannot be opened or written.
class LiveRecordFile {
public:
    explicit LiveRecordFile(const std::filesystem::path& file);
    LiveRecordFile(const LiveRecordFile&) = delete;
    LiveRecordFile& operator=(const LiveRecordFile&) = delete;

    void append_poll(const std::vector<LiveRegister>& map, const std::vector<LiveValue>& values,
                     WallClock::time_point time);
    const std::filesystem::path& file() const { return file_; }
    size_t polls() const { return polls_; }

private:
    void write(const std::string& text);

    std::filesystem::path file_;
    std::ofstream out_;
    size_t polls_ = 0;
};

}  // namespace gatecraft::live
