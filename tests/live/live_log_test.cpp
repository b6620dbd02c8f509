// The session's trend and the record file: the trend keeps a bounded number
// of points per row, the record file appends (header once) and keeps what
// another run wrote, times are ISO 8601 in UTC.
#include <gtest/gtest.h>

#include "common/error.h"
#include "live/live_log.h"
#include "../support/temp_folder.h"

namespace gatecraft::live {
namespace {

using std::chrono::milliseconds;

WallClock::time_point at(long long ms_since_epoch) { return WallClock::time_point(milliseconds(ms_since_epoch)); }

LiveValue number(double x) {
    LiveValue v;
    v.answered = true;
    v.status = LiveStatus::Ok;
    v.number = x;
    v.text = std::to_string(static_cast<int>(x));
    v.raw = {static_cast<uint16_t>(x)};
    return v;
}

TEST(LiveLog, TimesAreIso8601InUtc) {
    EXPECT_EQ(iso8601_utc(at(0)), "1970-01-01T00:00:00.000Z");
    // 2026-12-13 07:53:18.250 UTC = 1797148398250 ms
    EXPECT_EQ(iso8601_utc(at(1797148398250)), "2026-12-13T07:53:18.250Z");
    EXPECT_EQ(iso8601_utc(at(951782400000 + 999)), "2000-02-29T00:00:00.999Z");  // a leap day
}

TEST(LiveLog, TheTrendKeepsABoundedNumberOfPointsPerRow) {
    LiveHistory history(3);
    LiveValue failed;
    failed.status = LiveStatus::Timeout;
    for (int poll = 0; poll < 10; ++poll) history.add_poll({number(poll), failed}, at(1000 * poll));
    ASSERT_EQ(history.rows(), 2u);
    ASSERT_EQ(history.row(0).size(), 3u);  // the last three polls
    EXPECT_EQ(history.row(0).front().value, 7);
    EXPECT_EQ(history.row(0).back().time, at(9000));
    EXPECT_TRUE(history.row(1).empty());  // a failed read draws no point
    EXPECT_EQ(history.total_points(), 3u);
}

TEST(LiveLog, TheRecordFileAppendsEveryPollAfterWhatIsThere) {
    testing::TempFolder dir;
    const auto file = dir.path() / "record.csv";
    std::vector<LiveRegister> map(1);
    map[0].range.first = 5;
    map[0].range.last = 6;
    map[0].range.node_position = 2;
    map[0].range.node_description = "Heat, flat 2";  // a comma: quoted
    map[0].range.variable_description = "Flow \"T\"";
    map[0].unit = "\u00B0C";
    map[0].exact = false;
    LiveValue v = number(201);
    v.status = LiveStatus::ScaleNotPublished;
    {
        LiveRecordFile record(file);
        record.append_poll(map, {v}, at(0));
    }
    {
        LiveRecordFile record(file);  // a second session appends, no second header
        record.append_poll(map, {v}, at(1500));
        EXPECT_EQ(record.polls(), 1u);
    }
    const std::string row = ",5,6,value,\"2 Heat, flat 2\",\"Flow \"\"T\"\"\",00C9,201,\u00B0C \u00D7 10\u207F,"
                            "scale not published\r\n";
    EXPECT_EQ(testing::read_file(file), "time,first,last,kind,node,variable,raw,value,unit,status\r\n"
                              "1970-01-01T00:00:00.000Z" + row + "1970-01-01T00:00:01.500Z" + row);

    EXPECT_THROW(LiveRecordFile{dir.path()}, Error);  // a folder in the file's place
}

}  // namespace
}  // namespace gatecraft::live
