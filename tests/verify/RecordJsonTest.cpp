/*
 * Checks the JSON form of a verification record in both directions, starting from sampleRecord.
 * What recordJson writes is parsed with Qt's own JSON classes and compared with values worked by
 * hand, then recordFromJson must rebuild an equal record from it. Altered copies of a good record
 * must be refused with a reason that points to the fault. The time format, which the records
 * depend on, is tested by itself with fixed offsets.
 */
#include "RecordSample.h"

#include "verify/RecordJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>
#include <variant>

#include <gtest/gtest.h>

namespace {

// Readings are compared with the text of this formatter; expectTime checks the form itself,
// independently, on the start and end times.
QString iso(qint64 ms)
{
    return verify::isoWithOffset(ms);
}

// An ISO-8601 time with milliseconds and the UTC offset, read back to the
// moment it names.
void expectTime(const QJsonValue& value, qint64 ms, const char* what)
{
    // A value that is not a string turns into an empty one here and fails the match. The moment is
    // compared as well as the form, so the check holds in whatever time zone the test runs.
    const QString text = value.toString();
    static const QRegularExpression form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)");
    EXPECT_TRUE(form.match(text).hasMatch()) << what << ": " << text.toStdString();
    EXPECT_EQ(QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch(), ms) << what;
}

TEST(RecordJson, ReadBackFieldByField)
{
    const verify::VerificationRecord record = sampleRecord();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(verify::recordJson(record), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = document.object();

    EXPECT_EQ(root["format"].toString(), "wx7140d-verification");
    EXPECT_EQ(root["format_version"].toInt(), 1);
    // The expected name and version come in as macros, so a new version needs no change here.
    EXPECT_EQ(root["tool"]["name"].toString(), WX_EXPECTED_TOOL_NAME);
    EXPECT_EQ(root["tool"]["version"].toString(), WX_EXPECTED_TOOL_VERSION);
    EXPECT_EQ(root["tool"]["program"].toString(), "wx7140d");
    expectTime(root["started"], kSampleStartMs, "started");
    expectTime(root["ended"], kSampleStartMs + 95'000, "ended");
    EXPECT_EQ(root["operator"].toString(), QString::fromUtf8("张工"));
    EXPECT_EQ(root["serial"].toString(), QString::fromUtf8("WX-2026/0042"));
    EXPECT_EQ(root["line"]["port"].toString(), "COM4");
    EXPECT_EQ(root["line"]["baud"].toInt(), 19200);
    EXPECT_EQ(root["line"]["station"].toInt(), 7);
    EXPECT_EQ(root["range_coefficient"].toInt(), 1500);

    const QJsonObject settings = root["settings"].toObject();
    EXPECT_EQ(settings["points"].toString(), "0,90");
    // The settings hold tenths, 0 and 900; the file gives degrees.
    EXPECT_EQ(settings["points_deg"].toArray(), (QJsonArray{0.0, 90.0}));
    // sampleRecord does not set this or auto_record, so these two checks also pin the defaults of
    // the settings.
    EXPECT_TRUE(settings["both_ways"].toBool());
    EXPECT_EQ(settings["tolerance_deg"].toDouble(), 2.5);
    EXPECT_EQ(settings["samples_per_point"].toInt(), 3);
    EXPECT_EQ(settings["settle"]["span_ms"].toInt(), 1500);
    EXPECT_EQ(settings["settle"]["band_deg"].toDouble(), 0.4);
    EXPECT_EQ(settings["settle"]["min_readings"].toInt(), 6);
    EXPECT_FALSE(settings["auto_record"].toBool());
    // Two references, each in both directions.
    EXPECT_EQ(root["steps_planned"].toInt(), 4);

    // What one step should look like in the file. Mean and error are JSON values and not doubles,
    // so the skipped step can expect null with the same comparison as the others.
    struct Step
    {
        const char* direction;
        double reference;
        const char* verdict;
        QJsonValue mean;
        QJsonValue error;
        int count;
        int outOfRange;
        std::vector<std::pair<qint64, int>> readings;
    };
    // Means of the raw tenths, worked by hand: (359.2 + 359.2 + 359.3) / 3.
    const Step steps[] = {
        {"cw",
         0,
         "合格",
         359.23,
         -0.77,
         3,
         0,
         {{kSampleStartMs + 10'000, 3592},
          {kSampleStartMs + 10'100, 3592},
          {kSampleStartMs + 10'200, 3593}}},
        {"cw",
         90,
         "合格",
         90.55,
         0.55,
         2,
         1,
         {{kSampleStartMs + 30'000, 905},
          {kSampleStartMs + 30'100, 0xFFFF},
          {kSampleStartMs + 30'200, 906}}},
        {"ccw",
         90,
         "超差",
         87.03,
         -2.97,
         3,
         0,
         {{kSampleStartMs + 50'000, 870},
          {kSampleStartMs + 50'100, 871},
          {kSampleStartMs + 50'200, 870}}},
        {"ccw", 0, "跳过", QJsonValue::Null, QJsonValue::Null, 0, 0, {}},
    };
    // In step 2 the reading 0xFFFF counts as out of range and stays out of the mean: (90.5 + 90.6)
    // / 2 = 90.55 from a count of 2. In step 3, (87.0 + 87.1 + 87.0) / 3 = 87.03, which is 2.97°
    // short of 90° and beyond the tolerance of 2.5°. In step 1 the error is taken across north:
    // 359.23° against 0° is -0.77°, not 359.23°.
    const QJsonArray written = root["steps"].toArray();
    // Stops the test if the count is off, since the loop indexes both lists up to 4.
    ASSERT_EQ(written.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject step = written[i].toObject();
        const Step& want = steps[i];
        EXPECT_EQ(step["step"].toInt(), i + 1);
        EXPECT_EQ(step["direction"].toString(), want.direction) << i;
        EXPECT_EQ(step["reference_deg"].toDouble(), want.reference) << i;
        EXPECT_EQ(step["verdict"].toString(), QString::fromUtf8(want.verdict)) << i;
        // The first two steps pass; the third is out of tolerance, and the skipped fourth is not a
        // pass either.
        EXPECT_EQ(step["pass"].toBool(), i < 2) << i;
        EXPECT_EQ(step["skipped"].toBool(), i == 3) << i;
        EXPECT_EQ(step["mean_deg"], want.mean) << i;
        EXPECT_EQ(step["error_deg"], want.error) << i;
        EXPECT_EQ(step["count"].toInt(), want.count) << i;
        EXPECT_EQ(step["out_of_range"].toInt(), want.outOfRange) << i;
        // The spread is only bounded, which holds whether it divides by n or by n - 1: for 90.5
        // and 90.6 that gives 0.05 or about 0.07. A skipped step has no readings, so its spread is
        // null and not zero.
        if (i != 3) {
            EXPECT_GE(step["sigma_deg"].toDouble(), 0.0) << i;
            EXPECT_LT(step["sigma_deg"].toDouble(), 0.1) << i;
        } else {
            EXPECT_TRUE(step["sigma_deg"].isNull());
        }
        const QJsonArray readings = step["readings"].toArray();
        ASSERT_EQ(readings.size(), static_cast<qsizetype>(want.readings.size())) << i;
        for (qsizetype r = 0; r < readings.size(); ++r) {
            // The raw register value is kept as read, so 0xFFFF is in the file as 65535 even
            // though the mean leaves it out.
            EXPECT_EQ(readings[r]["time"].toString(), iso(want.readings[r].first));
            EXPECT_EQ(readings[r]["raw"].toInt(), want.readings[r].second);
        }
    }

    // One entry for each reference, pairing its two directions. At 0° the return step was skipped,
    // so there is nothing to subtract and both values are null. At 90° it is 0.55 - (-2.97) =
    // 3.52.
    const QJsonArray hysteresis = root["hysteresis"].toArray();
    ASSERT_EQ(hysteresis.size(), 2);
    EXPECT_EQ(hysteresis[0]["reference_deg"].toDouble(), 0.0);
    EXPECT_EQ(hysteresis[0]["cw_error_deg"].toDouble(), -0.77);
    EXPECT_TRUE(hysteresis[0]["ccw_error_deg"].isNull()) << "skipped";
    EXPECT_TRUE(hysteresis[0]["hysteresis_deg"].isNull());
    EXPECT_EQ(hysteresis[1]["reference_deg"].toDouble(), 90.0);
    EXPECT_EQ(hysteresis[1]["cw_error_deg"].toDouble(), 0.55);
    EXPECT_EQ(hysteresis[1]["ccw_error_deg"].toDouble(), -2.97);
    EXPECT_EQ(hysteresis[1]["hysteresis_deg"].toDouble(), 3.52);

    // The largest error is given as a magnitude: it comes from the -2.97 of step 3.
    EXPECT_EQ(root["max_abs_error_deg"].toDouble(), 2.97);
    EXPECT_EQ(root["max_abs_hysteresis_deg"].toDouble(), 3.52);
    EXPECT_EQ(root["verdict"].toString(), QString::fromUtf8("不合格"));
}

TEST(RecordJson, WhatCouldNotBeHadIsNull)
{
    // No coefficient and no steps, as when a run is aborted before its first result. The fields
    // must be there as null, because a zero would read as a perfect measurement.
    verify::VerificationRecord record = sampleRecord();
    record.rangeCoefficient.reset();
    record.summary = verify::summarize(record.settings, {}, true);
    const QJsonObject root = QJsonDocument::fromJson(verify::recordJson(record)).object();
    EXPECT_TRUE(root["range_coefficient"].isNull());
    EXPECT_TRUE(root["max_abs_error_deg"].isNull());
    EXPECT_TRUE(root["max_abs_hysteresis_deg"].isNull());
    EXPECT_EQ(root["steps"].toArray().size(), 0);
    EXPECT_EQ(root["verdict"].toString(), QString::fromUtf8("中止"));
}

TEST(RecordTimes, LocalTimeWithItsOffset)
{
    // The offset of the time itself, so a record written in summer says +02:00
    // in Berlin and one written in winter +01:00.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(kSampleStartMs, QTimeZone::utc());
    EXPECT_EQ(verify::isoWithOffset(utc), "2026-05-01T01:46:40.000+00:00");
    // Fixed offsets are used instead of named zones, so the result does not depend on the
    // machine's zone or zone data.
    const QDateTime east = utc.toOffsetFromUtc(8 * 3600);
    EXPECT_EQ(verify::isoWithOffset(east), "2026-05-01T09:46:40.000+08:00");
    // The minus applies to hours and minutes together, 12600 seconds in all. That takes 01:46:40
    // back over midnight to 22:16:40 on the day before.
    const QDateTime west = utc.toOffsetFromUtc(-(3 * 3600 + 30 * 60));
    EXPECT_EQ(verify::isoWithOffset(west), "2026-04-30T22:16:40.000-03:30");
}

} // namespace

namespace {

TEST(RecordJson, ReadBackAsTheRecordItWas)
{
    // Once with the last step skipped and once with it measured, so nulls and numbers both make
    // the trip.
    for (bool skip : {true, false}) {
        const verify::VerificationRecord record = sampleRecord(skip);
        const QByteArray json = verify::recordJson(record);
        const auto read = verify::recordFromJson(json);
        ASSERT_TRUE(std::holds_alternative<verify::VerificationRecord>(read))
            << std::get<QString>(read).toStdString();
        const auto& back = std::get<verify::VerificationRecord>(read);
        // Writing the record again and comparing bytes covers all that the JSON holds; the
        // comparisons after it look at the rebuilt objects directly.
        EXPECT_EQ(verify::recordJson(back), json);
        EXPECT_EQ(back.settings, record.settings);
        EXPECT_EQ(back.summary.points, record.summary.points);
        EXPECT_EQ(back.summary.verdict, record.summary.verdict);
        // Compared as a moment, since the same instant may be held with a different time zone
        // after reading.
        EXPECT_EQ(back.started.toMSecsSinceEpoch(), kSampleStartMs);
    }
}

TEST(RecordJson, WhatIsNoRecordIsRefusedWithTheReason)
{
    const QByteArray good = verify::recordJson(sampleRecord());
    // Parses the good record afresh for each case, so a case carries its own change and none from
    // the others.
    const auto changed = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject root = QJsonDocument::fromJson(good).object();
        change(root);
        return QJsonDocument(root).toJson();
    };
    // The last field is a part of the expected reason, not the whole text. Where it gives a path,
    // its indexes count from 0, unlike the step numbers in the record.
    const struct
    {
        const char* name;
        QByteArray json;
        const char* says;
    } cases[] = {
        {"not JSON", "{\"format\":", "JSON 有误"},
        {"an array", "[]", "JSON 有误"},
        {"another format", changed([](auto& r) { r["format"] = "wx7140d-readings"; }),
         "format 不是 wx7140d-verification"},
        {"a later version", changed([](auto& r) { r["format_version"] = 2; }),
         "格式版本 2 无法读取"},
        {"no serial", changed([](auto& r) { r.remove("serial"); }), "缺少 serial"},
        {"a baud rate in words", changed([](auto& r) {
             // toObject returns a copy, so the changed object has to be put back into its parent
             // or the record would stay as it was.
             QJsonObject line = r["line"].toObject();
             line["baud"] = "9600";
             r["line"] = line;
         }),
         "缺少 line.baud"},
        {"a step of no known verdict", changed([](auto& r) {
             QJsonArray steps = r["steps"].toArray();
             QJsonObject step = steps[1].toObject();
             step["verdict"] = "良好";
             steps[1] = step;
             r["steps"] = steps;
         }),
         "缺少 steps[1].verdict"},
        {"a raw register beyond 16 bits", changed([](auto& r) {
             QJsonArray steps = r["steps"].toArray();
             QJsonObject step = steps[0].toObject();
             QJsonArray readings = step["readings"].toArray();
             QJsonObject reading = readings[2].toObject();
             // The largest 16-bit value is 65535. 70000 is still a proper JSON number, so the type
             // alone does not give it away. The copies are then put back from the innermost
             // outward.
             reading["raw"] = 70000;
             readings[2] = reading;
             step["readings"] = readings;
             steps[0] = step;
             r["steps"] = steps;
         }),
         "缺少 steps[0].readings[2].raw"},
        {"a verdict its steps do not give",
         changed([](auto& r) { r["verdict"] = QString::fromUtf8("合格"); }),
         "结论“合格”与其各步的结果不符"},
    };
    for (const auto& c : cases) {
        const auto read = verify::recordFromJson(c.json);
        // Ends the test here if a case was accepted, as std::get below would throw on the other
        // alternative.
        ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.name;
        EXPECT_TRUE(std::get<QString>(read).contains(QString::fromUtf8(c.says)))
            << c.name << ": " << std::get<QString>(read).toStdString();
    }
}

} // namespace
