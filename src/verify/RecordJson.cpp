/*
 * Writes a verification record as JSON and rebuilds one from such text. Writing walks the settings
 * and the summary into nested objects, with null for a figure that does not exist. Reading checks
 * format and version first, then pulls the fields through small readers that share one note of the
 * first bad field, so the parse runs to its end and is judged once. The summary is not read back
 * but computed again from the steps, and the written verdict must agree with it.
 */
#include "verify/RecordJson.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace verify {

namespace {

// An absent figure is written as null and its key is kept, because the reader accepts null for
// these fields but refuses a missing key.
QJsonValue degreesOrNull(const std::optional<double>& degrees)
{
    return degrees ? QJsonValue(*degrees) : QJsonValue(QJsonValue::Null);
}

// A string_view need not end in a zero byte, so the length is passed along.
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The skipped and pass flags only restate the verdict for other users of the file; recordFromJson
// takes the verdict text alone.
QJsonObject stepObject(const StepResult& step)
{
    QJsonArray readings;
    for (const readings::Reading& reading : step.readings) {
        readings.append(QJsonObject{{"time", isoWithOffset(reading.wallMs)}, {"raw", reading.raw}});
    }
    return QJsonObject{
        {"step", static_cast<qint64>(step.step.number)},
        {"direction", text(turnCode(step.step.turn))},
        {"reference_deg", step.step.referenceDeg()},
        {"verdict", text(stepVerdictText(step.verdict))},
        {"skipped", step.verdict == StepVerdict::Skipped},
        {"pass", step.verdict == StepVerdict::Pass},
        {"mean_deg", degreesOrNull(step.mean)},
        {"error_deg", degreesOrNull(step.error)},
        {"sigma_deg", degreesOrNull(step.sigma)},
        {"count", static_cast<qint64>(step.count)},
        {"out_of_range", static_cast<qint64>(step.outOfRange)},
        {"readings", readings},
    };
}

} // namespace

QByteArray recordJson(const VerificationRecord& record)
{
    const RunSettings& settings = record.settings;
    const RunSummary& summary = record.summary;

    QJsonArray points;
    for (Tenths point : settings.points) {
        // Points are held in tenths of a degree, so 1234 is written as 123.4. The reader
        // multiplies by ten and rounds to get 1234 back.
        points.append(point / 10.0);
    }
    QJsonArray steps;
    for (const StepResult& step : summary.steps) {
        steps.append(stepObject(step));
    }
    QJsonArray hysteresis;
    for (const PointResult& point : summary.points) {
        // A point holds optional indexes into summary.steps, one for each direction. A direction
        // without a step has no index and gives null, as does a step without an error figure.
        const auto errorOf = [&](const std::optional<std::size_t>& index) {
            return index ? degreesOrNull(summary.steps[*index].error)
                         : QJsonValue(QJsonValue::Null);
        };
        hysteresis.append(QJsonObject{
            {"reference_deg", point.reference / 10.0},
            {"cw_error_deg", errorOf(point.clockwise)},
            {"ccw_error_deg", errorOf(point.counterClockwise)},
            {"hysteresis_deg", degreesOrNull(point.hysteresis)},
        });
    }

    // QJsonObject keeps its keys sorted, so the file shows them in alphabetical order and not in
    // the order used here.
    const QJsonObject root{
        {"format", "wx7140d-verification"},
        {"format_version", kRecordFormatVersion},
        {"tool", QJsonObject{{"name", toolName()},
                             {"version", toolVersion()},
                             {"program", record.program}}},
        {"started", isoWithOffset(record.started)},
        {"ended", isoWithOffset(record.ended)},
        {"operator", record.operatorName},
        {"serial", record.serial},
        {"line", QJsonObject{{"port", record.port},
                             {"baud", record.baudRate},
                             {"station", record.station}}},
        {"range_coefficient", record.rangeCoefficient ? QJsonValue(*record.rangeCoefficient)
                                                      : QJsonValue(QJsonValue::Null)},
        {"settings",
         QJsonObject{
             {"points", QString::fromStdString(settings.pointsText)},
             {"points_deg", points},
             {"both_ways", settings.bothWays},
             {"tolerance_deg", settings.toleranceDeg},
             {"samples_per_point", static_cast<qint64>(settings.samples)},
             {"settle",
              QJsonObject{{"span_ms", static_cast<qint64>(settings.settle.spanMs)},
                          {"band_deg", settings.settle.bandDeg},
                          {"min_readings", static_cast<qint64>(settings.settle.minReadings)}}},
             {"auto_record", settings.autoRecord},
         }},
        {"steps_planned", static_cast<qint64>(summary.plannedSteps)},
        {"steps", steps},
        {"hysteresis", hysteresis},
        {"max_abs_error_deg", degreesOrNull(summary.largestError)},
        {"max_abs_hysteresis_deg", degreesOrNull(summary.largestHysteresis)},
        {"verdict", text(verdictText(summary.verdict))},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace verify

namespace verify {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("verify::RecordJson", text);
}

// Reads the fields of one object, noting the first that is missing or of
// the wrong kind.
class Fields
{
public:
    // The missing string is shared by all readers of one parse and must outlive them. The where
    // prefix ends in a dot, so a bad station is reported as "line.station".
    Fields(const QJsonObject& object, QString where, QString& missing)
        : m_object(object), m_where(std::move(where)), m_missing(missing)
    {
    }

    // The type must match exactly, so a number written as a string is refused. A missing key
    // yields an undefined value, which is not null, and therefore fails even when nullable is set.
    QJsonValue value(const char* key, QJsonValue::Type type, bool nullable = false)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.type() == type || (nullable && value.isNull())) {
            return value;
        }
        // Only the first problem is kept. A missing "tool" object is noted as "tool", and the
        // failed lookup of "tool.program" in the empty object that replaces it does not overwrite
        // that.
        if (m_missing.isEmpty()) {
            m_missing = m_where + QLatin1String(key);
        }
        // A default of the wanted type lets the caller carry on without checks of its own;
        // recordFromJson tests the shared note before it uses the results.
        return QJsonValue(type);
    }
    QString string(const char* key) { return value(key, QJsonValue::String).toString(); }
    double number(const char* key) { return value(key, QJsonValue::Double).toDouble(); }
    std::optional<double> degrees(const char* key)
    {
        const QJsonValue v = value(key, QJsonValue::Double, true);
        return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
    }
    // Accepts a number without a fraction from lowest to highest, both included. With limits 1 and
    // 10000000, 9600 passes, while 9600.5 and 0 are noted and give 1.
    qint64 whole(const char* key, qint64 lowest, qint64 highest)
    {
        const double n = number(key);
        // The limits are tested before the cast below, since converting a double that does not fit
        // into qint64 is undefined behaviour.
        if (n != std::floor(n) || n < static_cast<double>(lowest) ||
            n > static_cast<double>(highest)) {
            if (m_missing.isEmpty()) {
                m_missing = m_where + QLatin1String(key);
            }
            return lowest;
        }
        return static_cast<qint64>(n);
    }
    bool boolean(const char* key) { return value(key, QJsonValue::Bool).toBool(); }
    QJsonObject object(const char* key) { return value(key, QJsonValue::Object).toObject(); }
    QJsonArray array(const char* key) { return value(key, QJsonValue::Array).toArray(); }

private:
    QJsonObject m_object;
    QString m_where;
    QString& m_missing;
};

// The inverse of stepVerdictText, found by comparing with the text of each verdict, so the two
// directions cannot drift apart. A new StepVerdict has to be added to this list or its records
// will not load.
std::optional<StepVerdict> stepVerdictNamed(const QString& text)
{
    for (StepVerdict verdict : {StepVerdict::Pass, StepVerdict::OutOfTolerance,
                                StepVerdict::NoValidReading, StepVerdict::Skipped}) {
        // The parameter hides the function of the same name, hence the qualified call.
        if (text == verify::text(stepVerdictText(verdict))) {
            return verdict;
        }
    }
    return std::nullopt;
}

QDateTime timeFrom(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace

std::variant<VerificationRecord, QString> recordFromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return tr("不是校验记录：JSON 有误（%1）").arg(parseError.errorString());
    }
    QString missing;
    Fields root(document.object(), {}, missing);
    // Format and version come before the other fields, so a foreign file is named as such and not
    // reported as a record with a field missing.
    if (root.string("format") != QLatin1String("wx7140d-verification")) {
        return tr("不是校验记录：format 不是 wx7140d-verification");
    }
    // Only the exact version is read; older and newer ones are both refused.
    if (root.number("format_version") != kRecordFormatVersion) {
        return tr("校验记录的格式版本 %1 无法读取，本工具读取版本 %2")
            .arg(root.number("format_version"))
            .arg(kRecordFormatVersion);
    }

    VerificationRecord record;
    Fields tool(root.object("tool"), QStringLiteral("tool."), missing);
    record.program = tool.string("program");
    record.started = timeFrom(root.string("started"));
    record.ended = timeFrom(root.string("ended"));
    record.operatorName = root.string("operator");
    record.serial = root.string("serial");
    Fields line(root.object("line"), QStringLiteral("line."), missing);
    record.port = line.string("port");
    record.baudRate = static_cast<int>(line.whole("baud", 1, 10'000'000));
    record.station = static_cast<int>(line.whole("station", 0, 255));
    // Null means that no coefficient was recorded, but the key itself has to be present.
    const QJsonValue coefficient = root.value("range_coefficient", QJsonValue::Double, true);
    if (!coefficient.isNull()) {
        record.rangeCoefficient = static_cast<quint16>(coefficient.toInt());
    }

    Fields settings(root.object("settings"), QStringLiteral("settings."), missing);
    RunSettings& run = record.settings;
    run.pointsText = settings.string("points").toStdString();
    // Rounding rather than cutting off matters here, because a product that lands just below a
    // whole number would otherwise lose a tenth.
    for (const QJsonValue& point : settings.array("points_deg")) {
        run.points.push_back(static_cast<Tenths>(std::lround(point.toDouble() * 10)));
    }
    run.bothWays = settings.boolean("both_ways");
    run.toleranceDeg = settings.number("tolerance_deg");
    run.samples = static_cast<std::size_t>(settings.whole("samples_per_point", 1, kMostSamples));
    Fields settle(settings.object("settle"), QStringLiteral("settings.settle."), missing);
    run.settle.spanMs = settle.whole("span_ms", 0, kLongestSettleMs);
    run.settle.bandDeg = settle.number("band_deg");
    run.settle.minReadings =
        static_cast<std::size_t>(settle.whole("min_readings", 1, kMostSettleReadings));
    run.autoRecord = settings.boolean("auto_record");

    std::vector<StepResult> steps;
    const QJsonArray written = root.array("steps");
    // The index in a reported name counts from 0, so the first entry is "steps[0]" whatever its
    // step number is.
    for (qsizetype i = 0; i < written.size(); ++i) {
        Fields step(written[i].toObject(), QStringLiteral("steps[%1].").arg(i), missing);
        StepResult result;
        result.step.number = static_cast<std::size_t>(step.whole("step", 1, 1'000'000));
        result.step.turn = step.string("direction") == QLatin1String("ccw") ? Turn::CounterClockwise
                                                                            : Turn::Clockwise;
        result.step.reference = static_cast<Tenths>(std::lround(step.number("reference_deg") * 10));
        const auto verdict = stepVerdictNamed(step.string("verdict"));
        // Skipped is only a filler for an unknown text. The missing note is set in that case, so a
        // record holding the filler is never returned.
        result.verdict = verdict.value_or(StepVerdict::Skipped);
        if (!verdict && missing.isEmpty()) {
            missing = QStringLiteral("steps[%1].verdict").arg(i);
        }
        result.mean = step.degrees("mean_deg");
        result.error = step.degrees("error_deg");
        result.sigma = step.degrees("sigma_deg");
        result.count = static_cast<std::size_t>(step.whole("count", 0, 1'000'000));
        result.outOfRange = static_cast<std::size_t>(step.whole("out_of_range", 0, 1'000'000));
        const QJsonArray readings = step.array("readings");
        for (qsizetype r = 0; r < readings.size(); ++r) {
            Fields reading(readings[r].toObject(),
                           QStringLiteral("steps[%1].readings[%2].").arg(i).arg(r), missing);
            readings::Reading taken;
            taken.wallMs = timeFrom(reading.string("time")).toMSecsSinceEpoch();
            // The file holds one time per reading, so the wall time also serves as the monotonic
            // one. The station likewise comes from the record's line, not from the reading.
            taken.monoMs = taken.wallMs;
            taken.station = static_cast<std::uint8_t>(record.station);
            taken.raw = static_cast<std::uint16_t>(reading.whole("raw", 0, 0xFFFF));
            result.readings.push_back(taken);
        }
        steps.push_back(std::move(result));
    }
    const QString verdict = root.string("verdict");
    // The one check for all fields read above. It has to come before summarize, or fillers would
    // be counted as results.
    if (!missing.isEmpty()) {
        return tr("不是完整的校验记录：缺少 %1，或其值有误").arg(missing);
    }
    // The fields are known to be strings by now, but a string that is no ISO date gives an invalid
    // QDateTime.
    if (!record.started.isValid() || !record.ended.isValid()) {
        return tr("校验记录的时间有误");
    }
    // Whether the run was aborted is taken from the written verdict and handed to summarize beside
    // the settings and steps.
    const bool aborted = verdict == text(verdictText(Verdict::Aborted));
    record.summary = summarize(run, std::move(steps), aborted);
    // A file whose steps or verdict were changed so that they disagree is refused here. The
    // written hysteresis list, the largest values and steps_planned are not read or compared.
    if (verdict != text(verdictText(record.summary.verdict))) {
        return tr("校验记录的结论“%1”与其各步的结果不符").arg(verdict);
    }
    return record;
}

} // namespace verify
