/*
 * Turns a run's summary into the texts of a results table, with a flag beside each cell that says
 * whether to mark it. Rows follow the order of the summary's points; a point holds an optional
 * index into the summary's steps for each direction, and the helpers read figures and verdicts
 * through it. A row's cells and flags grow in step, so a new column needs its heading, cell and
 * flag at the same place in each.
 */
#include "certificate/CertificateTable.h"

#include "verify/VerificationRecord.h"

#include <QCoreApplication>

namespace certificate {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("certificate::CertificateTable", text);
}

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a cell of a figure says about a step: the figure, or why there is none.
QString figure(const verify::RunSummary& summary, const std::optional<std::size_t>& index,
               const std::optional<double> verify::StepResult::*field)
{
    if (!index) {
        return tr("未测");
    }
    const verify::StepResult& step = summary.steps[*index];
    if (step.verdict == verify::StepVerdict::Skipped) {
        return tr("跳过");
    }
    // The skipped case is settled above, because a skipped step with an empty field would
    // otherwise read as one without a reading.
    const auto& value = step.*field;
    return value ? verify::hundredthsText(*value) : tr("无读数");
}

// A step with no valid reading fails just as one out of tolerance does. A direction that was not
// reached neither fails nor passes.
bool failed(const verify::RunSummary& summary, const std::optional<std::size_t>& index)
{
    return index && (summary.steps[*index].verdict == verify::StepVerdict::OutOfTolerance ||
                     summary.steps[*index].verdict == verify::StepVerdict::NoValidReading);
}

bool passed(const verify::RunSummary& summary, const std::optional<std::size_t>& index)
{
    return index && summary.steps[*index].verdict == verify::StepVerdict::Pass;
}

} // namespace

CertificateTable certificateTable(const verify::RunSummary& summary, bool bothWays)
{
    CertificateTable table;
    if (bothWays) {
        table.header = QStringList{tr("参考\n(°)"),
                                   tr("顺时针\n读数(°)"),
                                   tr("顺时针\n误差(°)"),
                                   tr("逆时针\n读数(°)"),
                                   tr("逆时针\n误差(°)"),
                                   tr("回差\n(°)"),
                                   tr("结论")};
    } else {
        table.header = QStringList{tr("参考\n(°)"), tr("读数\n(°)"),  tr("误差\n(°)"),
                                   tr("σθ\n(°)"),   tr("读数\n个数"), tr("结论")};
    }
    using verify::StepResult;
    for (const verify::PointResult& point : summary.points) {
        CertificateTable::Row row;
        const bool bad =
            failed(summary, point.clockwise) || failed(summary, point.counterClockwise);
        const bool good =
            passed(summary, point.clockwise) || passed(summary, point.counterClockwise);
        const bool reached = point.clockwise || point.counterClockwise;
        // The worse direction decides: a pass one way and a failure the other reads as out of
        // tolerance, while a pass and a skip read as a pass. A step with no valid reading also
        // gets the out-of-tolerance text here.
        const QString verdict =
            bad       ? utf8(verify::stepVerdictText(verify::StepVerdict::OutOfTolerance))
            : good    ? utf8(verify::stepVerdictText(verify::StepVerdict::Pass))
            : reached ? tr("跳过")
                      : tr("未测");
        // References are kept in tenths of a degree, so 450 is written as 45 degrees.
        row.cells.append(verify::tenthsText(point.reference / 10.0));
        row.outOfTolerance.push_back(false);
        if (bothWays) {
            for (const auto& index : {point.clockwise, point.counterClockwise}) {
                row.cells.append(figure(summary, index, &StepResult::mean));
                row.cells.append(figure(summary, index, &StepResult::error));
                // Of the pair just added only the error can be marked; the mean stays plain.
                row.outOfTolerance.push_back(false);
                row.outOfTolerance.push_back(failed(summary, index));
            }
            row.cells.append(point.hysteresis ? verify::hundredthsText(*point.hysteresis)
                                              : QStringLiteral("—"));
            row.outOfTolerance.push_back(false);
        } else {
            // A one-way run is read from the clockwise index alone.
            const auto& index = point.clockwise;
            row.cells.append(figure(summary, index, &StepResult::mean));
            row.cells.append(figure(summary, index, &StepResult::error));
            row.cells.append(figure(summary, index, &StepResult::sigma));
            // A step that was taken shows its count even when it failed; a skipped or unreached
            // one shows a dash.
            const bool counted =
                index && summary.steps[*index].verdict != verify::StepVerdict::Skipped;
            row.cells.append(counted ? QString::number(summary.steps[*index].count)
                                     : QStringLiteral("—"));
            // Four flags for the four cells above, in their order: mean, error, σθ and count.
            row.outOfTolerance.insert(row.outOfTolerance.end(),
                                      {false, failed(summary, index), false, false});
        }
        row.cells.append(verdict);
        row.outOfTolerance.push_back(bad);
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace certificate
