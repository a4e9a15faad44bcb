/*
 * Turns readings and 10-minute means into CSV rows and JSON objects, appended to a string the
 * caller owns. CSV rows go to util::appendCsvRow() as a list of cells. JSON is written field by
 * field: appendTimeField() opens the object, appendKey() puts a comma before each further key, and
 * the row function closes the brace without adding a line end.
 */
#include "store/RecordText.h"

#include "readings/Records.h"
#include "util/Csv.h"
#include "util/FieldFormat.h"

#include <charconv>
#include <optional>

namespace store {

namespace {

// A small negative such as -0.04 rounds to "-0.0"; the sign is dropped.
std::string oneDecimal(double value)
{
    const std::string text = util::oneDecimal(value);
    return text == "-0.0" ? std::string("0.0") : text;
}

// The mean unit vector's length, 0 to 1, to four decimals.
std::string lengthText(double value)
{
    // to_chars writes no terminator, so result.ptr marks the end; 0.98768 becomes "0.9877".
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return std::string(text, result.ptr);
}

// A direction that rounds up to a whole turn is north.
std::string directionText(double value)
{
    // 359.96 rounds to "360.0" and is written "0.0". The check is on the text because the value
    // itself is still below 360.
    const std::string text = oneDecimal(value);
    return text == "360.0" ? std::string("0.0") : text;
}

void appendNumber(std::string& out, long long value)
{
    // Room for any 64-bit value: at most 19 digits and a sign.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void appendKey(std::string& out, std::string_view key)
{
    out += ",\"";
    out += key;
    out += "\":";
}

// Times are the records' own text, digits and ASCII signs only: nothing to
// escape.
void appendTimeField(std::string& out, std::string_view key, std::string_view time)
{
    out += "{\"";
    out += key;
    out += "\":\"";
    out += time;
    out += '"';
}

} // namespace

// The recorder's INSERT works out its status in SQL, as r > 3599, without calling this; a change
// to the limit or the codes has to be made in both places.
int statusOf(const readings::Reading& reading)
{
    return reading.inRange() ? 0 : 1;
}

std::string_view statusCode(const readings::Reading& reading)
{
    return reading.inRange() ? "ok" : "out_of_range";
}

// The titles must stay in the order of the cells in appendReadingCsv().
void appendReadingsCsvHeader(std::string& out)
{
    util::appendCsvRow(out, {"时间", "站号", "寄存器1", "风向(度)", "状态", "寄存器2"});
}

void appendReadingCsv(std::string& out, std::string_view time, const readings::Reading& reading)
{
    // Out of range, the direction cell is left empty while the raw register is still written, so
    // the row keeps its six columns.
    const bool inRange = reading.inRange();
    util::appendCsvRow(out, {time, std::to_string(reading.station), std::to_string(reading.raw),
                             inRange ? util::oneDecimal(reading.degrees()) : std::string(),
                             inRange ? readings::kInRangeText : readings::kOutOfRangeText,
                             reading.second ? std::to_string(*reading.second) : std::string()});
}

void appendReadingJson(std::string& out, std::string_view time, const readings::Reading& reading)
{
    appendTimeField(out, "time", time);
    appendKey(out, "station");
    appendNumber(out, reading.station);
    appendKey(out, "raw");
    appendNumber(out, reading.raw);
    if (reading.inRange()) {
        appendKey(out, "direction");
        out += util::oneDecimal(reading.degrees());
    }
    appendKey(out, "status");
    out += '"';
    out += statusCode(reading);
    out += '"';
    // Tests for presence, not for zero: a second register that read 0 is written.
    if (reading.second) {
        appendKey(out, "raw2");
        appendNumber(out, *reading.second);
    }
    out += '}';
}

void appendMeansCsvHeader(std::string& out)
{
    util::appendCsvRow(out, {"时段开始", "站号", "读数个数", "平均风向(度)", "σθ(度)",
                             "平均矢量长度", "覆盖弧起点(度)", "覆盖弧终点(度)", "超出量程个数"});
}

// An absent value leaves an empty cell, so a row keeps the nine columns of appendMeansCsvHeader(),
// in the same order.
void appendMeanCsv(std::string& out, std::string_view start, const TenMinuteMean& mean)
{
    util::appendCsvRow(out, {start, std::to_string(mean.station), std::to_string(mean.count),
                             mean.mean ? directionText(*mean.mean) : std::string(),
                             mean.sigma ? oneDecimal(*mean.sigma) : std::string(),
                             mean.resultant ? lengthText(*mean.resultant) : std::string(),
                             mean.arc ? directionText(mean.arc->from) : std::string(),
                             mean.arc ? directionText(mean.arc->to) : std::string(),
                             std::to_string(mean.outOfRange)});
}

void appendMeanJson(std::string& out, std::string_view start, const TenMinuteMean& mean)
{
    appendTimeField(out, "start", start);
    appendKey(out, "station");
    appendNumber(out, mean.station);
    appendKey(out, "count");
    appendNumber(out, static_cast<long long>(mean.count));
    if (mean.mean) {
        appendKey(out, "mean");
        out += directionText(*mean.mean);
    }
    if (mean.sigma) {
        appendKey(out, "sigma");
        out += oneDecimal(*mean.sigma);
    }
    if (mean.resultant) {
        appendKey(out, "resultant");
        out += lengthText(*mean.resultant);
    }
    // The two ends of the arc are written together or not at all.
    if (mean.arc) {
        appendKey(out, "arc_from");
        out += directionText(mean.arc->from);
        appendKey(out, "arc_to");
        out += directionText(mean.arc->to);
    }
    appendKey(out, "out_of_range");
    appendNumber(out, static_cast<long long>(mean.outOfRange));
    out += '}';
}

} // namespace store
