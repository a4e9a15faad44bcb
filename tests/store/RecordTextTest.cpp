/*
 * Checks the exact text that one reading and one ten-minute mean become as a JSON object and as a
 * CSV line. The append functions write each case into a string, which is compared literally for
 * JSON and through util::parseCsv for CSV, so quoting is left to the parser. Times are passed in
 * as ready text, so no clock is needed.
 */
#include "store/RecordText.h"

#include "util/Csv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr std::string_view kTime = "2026-12-31T09:18:28.123Z";

readings::Reading reading(std::uint16_t raw, std::optional<std::uint16_t> second)
{
    readings::Reading r;
    r.station = 5;
    r.raw = raw;
    r.second = second;
    return r;
}

struct ReadingCase
{
    std::uint16_t raw;
    std::optional<std::uint16_t> second;
    const char* json;
    std::vector<std::string> csv;
};

TEST(RecordText, ReadingRows)
{
    // A raw of 1805 tenths is written as 180.5 degrees and 0 as 0.0, while 0xFFFF has no
    // direction: JSON leaves the key out, but CSV keeps an empty field so that the columns stay in
    // place.
    const ReadingCase cases[] = {
        {1805,
         std::nullopt,
         R"({"time":"2026-12-31T09:18:28.123Z","station":5,"raw":1805,"direction":180.5,"status":"ok"})",
         {std::string(kTime), "5", "1805", "180.5", "正常", ""}},
        {0,
         42,
         R"({"time":"2026-12-31T09:18:28.123Z","station":5,"raw":0,"direction":0.0,"status":"ok","raw2":42})",
         {std::string(kTime), "5", "0", "0.0", "正常", "42"}},
        {0xFFFF,
         std::nullopt,
         R"({"time":"2026-12-31T09:18:28.123Z","station":5,"raw":65535,"status":"out_of_range"})",
         {std::string(kTime), "5", "65535", "", "超出量程", ""}},
    };
    for (const ReadingCase& c : cases) {
        std::string json;
        store::appendReadingJson(json, kTime, reading(c.raw, c.second));
        EXPECT_EQ(json, c.json);
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(json)).isNull());
        std::string csv;
        store::appendReadingCsv(csv, kTime, reading(c.raw, c.second));
        EXPECT_TRUE(csv.ends_with("\r\n"));
        const auto rows = util::parseCsv(csv);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.csv);
    }
}

TEST(RecordText, MeanRowsWriteNorthAsZeroAndLeaveOutWhatIsMissing)
{
    store::TenMinuteMean m;
    m.station = 3;
    m.count = 12000;
    // At one decimal 359.97 would round to 360.0, which is the same direction as 0.0 and must be
    // written so.
    m.mean = 359.97;
    m.sigma = 2.04;
    m.resultant = 0.99936;
    m.arc = readings::Arc{355.0, 4.9, 9.9};
    m.outOfRange = 2;
    std::string json;
    store::appendMeanJson(json, "2026-12-31T09:10:00.000Z", m);
    EXPECT_EQ(json, R"({"start":"2026-12-31T09:10:00.000Z","station":3,"count":12000,)"
                    R"("mean":0.0,"sigma":2.0,"resultant":0.9994,"arc_from":355.0,"arc_to":4.9,)"
                    R"("out_of_range":2})");
    std::string csv;
    store::appendMeanCsv(csv, "2026-12-31T09:10:00.000Z", m);
    EXPECT_EQ(util::parseCsv(csv)[0],
              (std::vector<std::string>{"2026-12-31T09:10:00.000Z", "3", "12000", "0.0", "2.0",
                                        "0.9994", "355.0", "4.9", "2"}));

    store::TenMinuteMean empty;
    empty.station = 3;
    empty.outOfRange = 7;
    // The append functions add to the string they are given, so it has to be emptied before the
    // second record.
    json.clear();
    store::appendMeanJson(json, "2026-12-31T09:10:00.000Z", empty);
    EXPECT_EQ(json, R"({"start":"2026-12-31T09:10:00.000Z","station":3,"count":0,)"
                    R"("out_of_range":7})");
}

} // namespace
