/*
 * Lays out one verification record on a single A4 page and returns it as PDF bytes. The page is
 * built from the top down in millimetres: heading, run details, table, chart and verdict, each
 * placed from the end of the one before, while the signatures and the origin line are placed from
 * the foot. Positions become device dots just before drawing, and the table's row height and the
 * chart's height give way so that the upper part ends above the signatures.
 */
#include "certificate/Certificate.h"

#include "certificate/CertificateTable.h"
#include "certificate/ErrorChart.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace certificate {

namespace {

constexpr int kResolution = 600; // dots per inch of the page's coordinates
// These must agree with the page layout set on the writer: positions are worked out from them, and
// the writer is not asked for its size.
constexpr qreal kPageWidthMm = 210;
constexpr qreal kPageHeightMm = 297;
constexpr qreal kMarginMm = 15;
// A table of more points than this is set in two blocks side by side.
constexpr std::size_t kRowsPerBlock = 18;

const QColor kPass(0x1e, 0x7b, 0x34);
// Serves both the cells out of tolerance and the failing verdict.
const QColor kFail(0xc0, 0x1c, 0x1c);
const QColor kAborted(0x6b, 0x6b, 0x6b);

// These are free functions with no QObject::tr() of their own. The context string has to match the
// one in the translation files; without a translation the source text is printed.
QString tr(const char* text)
{
    return QCoreApplication::translate("certificate::Certificate", text);
}

// The length is passed along because a string_view need not end in a null character.
QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 25.4 mm make an inch, so the page's width of 210 mm comes to about 4961 dots.
qreal mm(qreal millimetres)
{
    return millimetres * kResolution / 25.4;
}

QRectF mmRect(qreal x, qreal y, qreal width, qreal height)
{
    return QRectF(mm(x), mm(y), mm(width), mm(height));
}

// The offset is the last six characters of isoWithOffset(), so this relies on that text ending in
// the form "+08:00".
QString dateText(const QDateTime& time)
{
    const QString iso = verify::isoWithOffset(time);
    // "2026-05-01 09:18:28 (UTC+08:00)"
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" (UTC") +
           iso.right(6) + QLatin1Char(')');
}

// `area` and `rowHeight` are in dots, the font size in points. The rows from `first` to `first +
// count` must exist, each with a cell and a tolerance flag for every column of the header. The
// area's height is not used: the frame ends below the last row drawn.
void drawTableBlock(QPainter& painter, const CertificateTable& table, std::size_t first,
                    std::size_t count, const QRectF& area, qreal rowHeight, qreal fontPoints)
{
    const int columns = static_cast<int>(table.header.size());
    const qreal width = area.width() / columns;
    // The header takes the height of two rows, which certificatePdf() allows for with its `+ 2`.
    const qreal headerHeight = rowHeight * 2;
    const qreal thin = mm(0.15);

    painter.setFont(certificateFont(fontPoints));
    painter.fillRect(QRectF(area.left(), area.top(), area.width(), headerHeight),
                     QColor(0xee, 0xee, 0xee));
    painter.setPen(Qt::black);
    for (int c = 0; c < columns; ++c) {
        painter.drawText(QRectF(area.left() + c * width, area.top(), width, headerHeight),
                         Qt::AlignCenter, table.header[c]);
    }
    for (std::size_t r = 0; r < count; ++r) {
        const CertificateTable::Row& row = table.rows[first + r];
        const qreal top = area.top() + headerHeight + static_cast<qreal>(r) * rowHeight;
        for (int c = 0; c < columns; ++c) {
            // Set for each cell, so that red does not carry over to the next one.
            painter.setPen(row.outOfTolerance[static_cast<std::size_t>(c)] ? kFail : Qt::black);
            painter.drawText(QRectF(area.left() + c * width, top, width, rowHeight),
                             Qt::AlignCenter, row.cells[c]);
        }
    }
    // Follows the rows in this block, so a second block with fewer rows gets a shorter frame.
    const qreal bottom = area.top() + headerHeight + static_cast<qreal>(count) * rowHeight;
    painter.setPen(QPen(Qt::black, thin));
    painter.drawRect(QRectF(area.left(), area.top(), area.width(), bottom - area.top()));
    painter.drawLine(QPointF(area.left(), area.top() + headerHeight),
                     QPointF(area.right(), area.top() + headerHeight));
    painter.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), thin));
    // Starts at 1 because the line above the first row is already drawn in black; the columns
    // below start at 1 because the frame is their outer edge.
    for (std::size_t r = 1; r < count; ++r) {
        const qreal y = area.top() + headerHeight + static_cast<qreal>(r) * rowHeight;
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    for (int c = 1; c < columns; ++c) {
        painter.drawLine(QPointF(area.left() + c * width, area.top()),
                         QPointF(area.left() + c * width, bottom));
    }
}

} // namespace

// Qt tries the families in the order given, so the page's look depends on which of them is
// installed. The size is in points and so keeps its printed size at any resolution.
QFont certificateFont(qreal points)
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")});
    font.setPointSizeF(points);
    return font;
}

QByteArray certificatePdf(const verify::VerificationRecord& record)
{
    const verify::RunSettings& settings = record.settings;
    const verify::RunSummary& summary = record.summary;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    // No margins, so that the painter's origin is the corner of the paper; kMarginMm is added by
    // hand in the positions below.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Millimeter));
    writer.setTitle(tr("风向传感器校验证书 %1").arg(record.serial));
    writer.setCreator(verify::toolName() + QLatin1Char(' ') + verify::toolVersion());

    QPainter painter(&writer);
    const qreal left = kMarginMm;
    const qreal width = kPageWidthMm - 2 * kMarginMm;

    // The title.
    painter.setPen(Qt::black);
    QFont title = certificateFont(20);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(mmRect(left, kMarginMm, width, 11), Qt::AlignCenter, tr("风向传感器校验证书"));
    painter.setFont(certificateFont(10));
    painter.drawText(mmRect(left, kMarginMm + 11, width, 6), Qt::AlignCenter,
                     tr("WX7140D 风向传感器"));

    // Who, what and how, in two columns.
    const QString ways = settings.bothWays ? tr("顺时针、逆时针各一遍") : tr("仅顺时针");
    // A coefficient that is absent is printed as unread, so it can't be mistaken for a value.
    const QString coefficient =
        record.rangeCoefficient ? QString::number(*record.rangeCoefficient) : tr("未能读取");
    // A span of 2500 ms prints as "2.5" and a band of 0.5 as "0.5". The first arg() fills %1 and
    // %2 together, which leaves %3 for the count.
    const QString settle = tr("%1 s 内全部读数在 ±%2° 以内，至少 %3 个")
                               .arg(QString::number(settings.settle.spanMs / 1000.0, 'g', 4),
                                    QString::number(settings.settle.bandDeg, 'f', 1))
                               .arg(settings.settle.minReadings);
    const QString leftColumn[][2] = {
        {tr("序列号"), record.serial},
        {tr("校验日期"), dateText(record.started)},
        {tr("校验员"), record.operatorName},
        {tr("站号"), QString::number(record.station)},
        {tr("串口"), tr("%1，%2 波特").arg(record.port).arg(record.baudRate)},
    };
    const QString rightColumn[][2] = {
        {tr("量程系数"), coefficient},
        {tr("允许误差"),
         QStringLiteral("±%1°").arg(QString::number(settings.toleranceDeg, 'f', 1))},
        {tr("参考点"), QString::fromStdString(settings.pointsText) + QStringLiteral("（") + ways +
                           QStringLiteral("）")},
        {tr("每点读数"), QString::number(settings.samples)},
        {tr("稳定条件"), settle},
    };
    const qreal infoTop = kMarginMm + 21;
    const qreal infoLine = 6;
    painter.setFont(certificateFont(9.5));
    // Takes exactly five rows. Another row means changing this type, the loop, both arrays and the
    // five lines counted in `ruleY`. The first 20 mm of a column hold the label.
    const auto drawColumn = [&](const QString(&rows)[5][2], qreal x, qreal columnWidth) {
        for (int i = 0; i < 5; ++i) {
            const qreal y = infoTop + i * infoLine;
            painter.setPen(QColor(0x55, 0x55, 0x55));
            painter.drawText(mmRect(x, y, 20, infoLine), Qt::AlignLeft | Qt::AlignVCenter,
                             rows[i][0] + QStringLiteral("："));
            painter.setPen(Qt::black);
            painter.drawText(mmRect(x + 20, y, columnWidth - 20, infoLine),
                             Qt::AlignLeft | Qt::AlignVCenter, rows[i][1]);
        }
    };
    drawColumn(leftColumn, left, width * 0.45);
    drawColumn(rightColumn, left + width * 0.45, width * 0.55);
    // The details start at 36 mm and take five lines of 6 mm, so the rule lies at 68 mm and the
    // table starts at 72 mm.
    const qreal ruleY = infoTop + 5 * infoLine + 2;
    painter.setPen(QPen(Qt::black, mm(0.3)));
    painter.drawLine(QPointF(mm(left), mm(ruleY)), QPointF(mm(left + width), mm(ruleY)));

    // The table, in one block or two side by side.
    const CertificateTable table = certificateTable(summary, settings.bothWays);
    const std::size_t rows = table.rows.size();
    const std::size_t blocks = rows > kRowsPerBlock ? 2 : 1;
    // Rounded up, so the first block takes the odd row: 18 rows stay in one block, 19 are split
    // into 10 and 9.
    const std::size_t perBlock = (rows + blocks - 1) / blocks;
    const qreal tableTop = ruleY + 4;
    const qreal tableHeight = 98;
    // Rows are 5.5 mm high until they and the header would pass 98 mm. With 15 rows they still
    // are; with 18 they shrink to 98 / 20 = 4.9 mm.
    const qreal rowHeight = std::min<qreal>(
        5.5, tableHeight / static_cast<qreal>(std::max<std::size_t>(perBlock, 1) + 2));
    // Keeps the text within 62 % of the row height, turned into points. A row of 4.9 mm allows
    // about 8.6 points, so a single block drops below its usual 9.
    const qreal fontPoints = std::min<qreal>(blocks == 1 ? 9 : 8, rowHeight * 72 / 25.4 * 0.62);
    const qreal gap = 4;
    // Two blocks get (180 - 4) / 2 = 88 mm each.
    const qreal blockWidth =
        (width - gap * static_cast<qreal>(blocks - 1)) / static_cast<qreal>(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * perBlock;
        // The inner min() keeps the unsigned subtraction from wrapping. An empty table gives a
        // count of 0, and no block is drawn.
        const std::size_t count = std::min(perBlock, rows - std::min(rows, first));
        if (count == 0) {
            continue;
        }
        // Millimetres become dots here; the font size stays in points.
        drawTableBlock(painter, table, first, count,
                       mmRect(left + static_cast<qreal>(b) * (blockWidth + gap), tableTop,
                              blockWidth, tableHeight),
                       mm(rowHeight), fontPoints);
    }
    // The two extra rows are the header, the last 4 mm a gap. Eighteen rows in one block end at 72
    // + 98 + 4 = 174 mm.
    const qreal tableBottom = tableTop + rowHeight * static_cast<qreal>(perBlock + 2) + 4;

    // The chart.
    const qreal chartTop = std::max(tableBottom, tableTop + 20);
    // The chart takes the room down to 246 mm, but at most 95 mm. Below a table ending at 174 mm
    // it is 72 mm high. The verdict then starts by 249 mm and ends by 262 mm, clear of the
    // signatures at 266 mm.
    const qreal chartHeight = std::clamp<qreal>(246 - chartTop, 60, 95);
    painter.setFont(certificateFont(8));
    drawErrorChart(painter, mmRect(left, chartTop, width, chartHeight), summary,
                   settings.toleranceDeg, certificateFont(8));

    // The verdict, large and in its colour.
    const qreal verdictTop = chartTop + chartHeight + 3;
    // Whatever is neither a pass nor a fail is set in grey.
    const QColor colour = summary.verdict == verify::Verdict::Pass   ? kPass
                          : summary.verdict == verify::Verdict::Fail ? kFail
                                                                     : kAborted;
    QFont big = certificateFont(24);
    big.setBold(true);
    painter.setFont(certificateFont(12));
    painter.setPen(Qt::black);
    painter.drawText(mmRect(left, verdictTop, 22, 13), Qt::AlignLeft | Qt::AlignVCenter,
                     tr("结论："));
    painter.setFont(big);
    painter.setPen(colour);
    painter.drawText(mmRect(left + 22, verdictTop, 50, 13), Qt::AlignLeft | Qt::AlignVCenter,
                     utf8(verify::verdictText(summary.verdict)));
    // A figure the run did not yield shows as a dash, not as zero.
    const auto figureOrDash = [](const std::optional<double>& value) {
        return value ? verify::hundredthsText(*value) + QStringLiteral("°") : QStringLiteral("—");
    };
    painter.setFont(certificateFont(10));
    painter.setPen(Qt::black);
    // Hysteresis is named only for a run in both directions; a one-way run gives the largest error
    // alone.
    painter.drawText(mmRect(left + 75, verdictTop, width - 75, 13),
                     Qt::AlignRight | Qt::AlignVCenter,
                     settings.bothWays ? tr("最大误差 %1　　最大回差 %2")
                                             .arg(figureOrDash(summary.largestError),
                                                  figureOrDash(summary.largestHysteresis))
                                       : tr("最大误差 %1").arg(figureOrDash(summary.largestError)));

    // Lines for the signatures, and where the page came from.
    const qreal signTop = kPageHeightMm - kMarginMm - 16;
    painter.setFont(certificateFont(10));
    const QString signers[] = {tr("校验员签字"), tr("审核员签字")};
    // Each signer has half of the 180 mm, starting at 15 and 105 mm. The date line ends 88 mm into
    // its half, just short of the next.
    for (int i = 0; i < 2; ++i) {
        const qreal x = left + i * width / 2;
        painter.drawText(mmRect(x, signTop, 24, 8), Qt::AlignLeft | Qt::AlignBottom,
                         signers[i] + QStringLiteral("："));
        painter.drawLine(QPointF(mm(x + 24), mm(signTop + 8)),
                         QPointF(mm(x + 56), mm(signTop + 8)));
        painter.drawText(mmRect(x + 58, signTop, 12, 8), Qt::AlignLeft | Qt::AlignBottom,
                         tr("日期："));
        painter.drawLine(QPointF(mm(x + 70), mm(signTop + 8)),
                         QPointF(mm(x + 88), mm(signTop + 8)));
    }
    painter.setFont(certificateFont(7));
    painter.setPen(QColor(0x77, 0x77, 0x77));
    // All four values go into one arg() call, so a percent sign within one of them is not taken
    // for a place marker.
    painter.drawText(mmRect(left, kPageHeightMm - kMarginMm - 4, width, 4), Qt::AlignCenter,
                     tr("由 %1 %2 生成　校验开始 %3，结束 %4")
                         .arg(verify::toolName(), verify::toolVersion(),
                              verify::isoWithOffset(record.started),
                              verify::isoWithOffset(record.ended)));
    // Ending the painter makes the writer finish the document. It must come before the return, or
    // `bytes` would be copied out without the PDF's closing part.
    painter.end();
    return bytes;
}

} // namespace certificate
