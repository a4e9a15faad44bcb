/*
 * Builds the CSV bytes for a run's own table and for the summary table that gathers all runs of a
 * folder. Rows are assembled as UTF-8 strings and turned into a QByteArray at the end. Nothing
 * here touches the disk: withSummaryRow takes the present content of the summary and returns the
 * complete new content, which the caller writes.
 */
#include "verify/RecordTable.h"

#include "util/Csv.h"

#include <string>
#include <vector>

namespace verify {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// A figure that does not exist gives an empty cell, which cannot be mistaken for a measured zero.
std::string degrees(const std::optional<double>& value)
{
    return value ? utf8(hundredthsText(*value)) : std::string();
}

QByteArray bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QByteArray recordCsv(const VerificationRecord& record)
{
    const RunSummary& summary = record.summary;
    // The byte order mark must be the very first bytes; spreadsheet programs use it to recognise
    // UTF-8.
    std::string out(util::kUtf8Bom);
    util::appendCsvRow(out, {"步骤", "方向", "参考(度)", "均值(度)", "误差(度)", "σθ(度)",
                             "读数个数", "超出量程", "结论", "回差(度)"});
    for (std::size_t i = 0; i < summary.steps.size(); ++i) {
        const StepResult& step = summary.steps[i];
        std::string hysteresis;
        for (const PointResult& point : summary.points) {
            // The counterClockwise index is optional, and an empty optional never equals i, so a
            // point without that direction matches no row.
            if (point.counterClockwise == i && point.hysteresis) {
                hysteresis = degrees(point.hysteresis);
            }
        }
        // A skipped step shows blank counts, which sets it apart from a step that was carried out
        // and counted 0.
        const bool skipped = step.verdict == StepVerdict::Skipped;
        util::appendCsvRow(out, std::vector<std::string>{
                                    std::to_string(step.step.number),
                                    std::string(turnShortText(step.step.turn)),
                                    utf8(tenthsText(step.step.referenceDeg())), degrees(step.mean),
                                    degrees(step.error), degrees(step.sigma),
                                    skipped ? std::string() : std::to_string(step.count),
                                    skipped ? std::string() : std::to_string(step.outOfRange),
                                    std::string(stepVerdictText(step.verdict)), hysteresis});
    }
    return bytes(out);
}

QByteArray summaryHeader()
{
    std::string out(util::kUtf8Bom);
    util::appendCsvRow(
        out, {"时间", "序列号", "校验员", "结论", "最大误差(度)", "最大回差(度)", "记录文件"});
    return bytes(out);
}

QByteArray summaryRow(const VerificationRecord& record, const QString& recordFileName)
{
    std::string out;
    util::appendCsvRow(out, std::vector<std::string>{
                                utf8(isoWithOffset(record.started)), utf8(record.serial),
                                utf8(record.operatorName),
                                std::string(verdictText(record.summary.verdict)),
                                degrees(record.summary.largestError),
                                degrees(record.summary.largestHysteresis), utf8(recordFileName)});
    return bytes(out);
}

QByteArray withSummaryRow(const QByteArray& existing, const QByteArray& row)
{
    QByteArray out = existing;
    // Content that is only a byte order mark counts as a new file. The header replaces it instead
    // of being appended, since summaryHeader brings its own mark.
    if (out.isEmpty() ||
        out == QByteArray(util::kUtf8Bom.data(), static_cast<qsizetype>(util::kUtf8Bom.size()))) {
        out = summaryHeader();
    } else if (!out.endsWith('\n')) {
        // Without this the new row would continue the last line. Testing for the line feed alone
        // accepts both LF and CRLF endings.
        out += "\r\n";
    }
    return out + row;
}

} // namespace verify
