/*
 * Checks a run's settings against the limits in the header and words the first breach for the
 * operator. One check judges the settings by themselves; the other sets the settle span against
 * the polling interval, which the settings do not hold. An empty result means the run can go.
 */
#include "verify/RunSettings.h"

#include "util/FieldFormat.h"

namespace verify {

namespace {

std::string number(double value)
{
    // Whole limits lose their decimal: 30.0 is shown as "30", while 0.1 stays "0.1".
    std::string text = util::oneDecimal(value);
    if (text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return text;
}

} // namespace

std::optional<std::string> refusal(const RunSettings& settings)
{
    if (settings.points.empty()) {
        return std::string("请输入参考点，例如 0-330/30 或 0,45,90,180");
    }
    if (settings.points.size() > kMostPoints) {
        return "参考点最多 " + std::to_string(kMostPoints) + " 个";
    }
    // Tenths is unsigned, so only the upper end needs a check: 3599 (359.9) is the last angle let
    // through.
    for (Tenths point : settings.points) {
        if (point >= 3600) {
            return "参考点 " + pointText(point) + " 不是 0 至 359.9 之间的角度";
        }
    }
    // NaN fails every comparison, so each check is written to let only the
    // good values through.
    if (!(settings.toleranceDeg >= kLeastToleranceDeg &&
          settings.toleranceDeg <= kMostToleranceDeg)) {
        return "允许误差须在 " + number(kLeastToleranceDeg) + " 至 " + number(kMostToleranceDeg) +
               " 度之间";
    }
    if (settings.samples < 1 || settings.samples > kMostSamples) {
        return "每点读数须在 1 至 " + std::to_string(kMostSamples) + " 个之间";
    }
    if (settings.settle.spanMs < kShortestSettleMs || settings.settle.spanMs > kLongestSettleMs) {
        return "稳定时间须在 " + std::to_string(kShortestSettleMs) + " 至 " +
               std::to_string(kLongestSettleMs) + " ms 之间";
    }
    if (!(settings.settle.bandDeg >= kNarrowestSettleDeg &&
          settings.settle.bandDeg <= kWidestSettleDeg)) {
        return "稳定范围须在 ±" + number(kNarrowestSettleDeg) + " 至 ±" + number(kWidestSettleDeg) +
               " 度之间";
    }
    if (settings.settle.minReadings < 1 || settings.settle.minReadings > kMostSettleReadings) {
        return "稳定所需读数须在 1 至 " + std::to_string(kMostSettleReadings) + " 个之间";
    }
    // 180 degrees is the farthest two directions can lie apart, so a wider range would catch
    // nothing more.
    if (!(settings.autoCaptureDeg > 0 && settings.autoCaptureDeg <= 180)) {
        return std::string("自动记录的捕获范围须在 0 至 180 度之间");
    }
    return std::nullopt;
}

std::optional<std::string> pollRefusal(const SettleRule& settle, std::int64_t intervalMs)
{
    // With the default rule, 5 readings in 2000 ms, `wanted` is 6: polling every 333 ms needs 1998
    // ms and passes, every 334 ms needs 2004 ms and is refused.
    const std::int64_t wanted = static_cast<std::int64_t>(settle.minReadings) + 1;
    // An interval of zero or less gives no pace to measure the span against, so it is let through.
    if (intervalMs <= 0 || settle.spanMs >= wanted * intervalMs) {
        return std::nullopt;
    }
    return "每 " + std::to_string(intervalMs) + " ms 一个读数时，稳定时间 " +
           std::to_string(settle.spanMs) + " ms 太短：判稳需 " +
           std::to_string(settle.minReadings) + " 个读数（另留一个的余量），稳定时间须至少为 " +
           std::to_string(wanted * intervalMs) + " ms，或缩短轮询间隔";
}

} // namespace verify
