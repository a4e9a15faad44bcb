#include "verify/RecordJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace verify {

namespace {

QJsonValue degreesOrNull(const std::optional<double>& degrees)
{
    return degrees ? QJsonValue(*degrees) : QJsonValue(QJsonValue::Null);
}

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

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
        points.append(point / 10.0);
    }
    QJsonArray steps;
    for (const StepResult& step : summary.steps) {
        steps.append(stepObject(step));
    }
    QJsonArray hysteresis;
    for (const PointResult& point : summary.points) {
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
