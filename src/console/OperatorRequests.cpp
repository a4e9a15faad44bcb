/*
 * Turns the texts of the window's fields into frames to send, or into a Refusal with the message
 * to show. Each public function parses its fields with numberOf(), checks the ranges and only then
 * calls the frame builder in the link layer, so no frame is built from a refused value. The
 * functions keep no state, and the order of their checks decides which message the operator sees
 * when several fields are wrong.
 */
#include "console/OperatorRequests.h"

#include "console/MessageTexts.h"
#include "console/NumericText.h"
#include "link/QuietLine.h"

#include <cmath>
#include <optional>

namespace console {

namespace {

// The range is checked before the cast, because converting a double that does not fit the integer
// type is undefined in C++.
std::optional<std::uint8_t> asByte(double value)
{
    if (value < 0 || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// A byte from a field's text by its whole part. Station, start register and
// count take the whole part; the function code is converted straight, halves
// to even.
std::optional<std::uint8_t> wholeByte(const QString& text, double offset = 0)
{
    const auto number = numberOf(text);
    return number ? asByte(wholePart(*number + offset)) : std::nullopt;
}

// Unlike wholeByte(), 3.5 becomes 4 here, and 2.5 becomes 2.
std::optional<std::uint8_t> roundedByte(const QString& text)
{
    const auto number = numberOf(text);
    return number ? asByte(roundHalfEven(*number)) : std::nullopt;
}

struct Addressing
{
    std::uint8_t station;
    std::uint8_t function;
    std::uint8_t start;
};

// Station, function code and start register (plus `startOffset`) as the
// bytes of a read. A value that does not fit its byte would go out as 0 (a
// station of 0 is the broadcast address), so it is refused with its field's
// message instead.
Outcome<Addressing> addressing(const ModbusFields& fields, int startOffset)
{
    const auto station = wholeByte(fields.station);
    if (!station) {
        return Refusal{MessageTexts::badStation};
    }
    const auto function = roundedByte(fields.function);
    if (!function) {
        return Refusal{MessageTexts::badFunction};
    }
    // The offset is added before the range check, so a start that fits by itself can still be
    // refused: 254 with an offset of 5 gives 259.
    const auto start = wholeByte(fields.start, startOffset);
    if (!start) {
        return Refusal{MessageTexts::badStart};
    }
    return Addressing{*station, *function, *start};
}

} // namespace

// All four fields must be numeric before any range is looked at, so a text that is not a number is
// reported ahead of a count out of range.
Outcome<MeasurementRequest> measurementQuery(const ModbusFields& fields)
{
    if (!numberOf(fields.station)) {
        return Refusal{MessageTexts::badStation};
    }
    if (!numberOf(fields.function)) {
        return Refusal{MessageTexts::badFunction};
    }
    if (!numberOf(fields.count)) {
        return Refusal{MessageTexts::badLength};
    }
    if (!numberOf(fields.start)) {
        return Refusal{MessageTexts::badStart};
    }
    // The whole part is what counts: 24.9 passes as 24, and 0.9 is refused as 0.
    const double count = wholePart(*numberOf(fields.count));
    if (count < 1 || count > 24) {
        return Refusal{MessageTexts::lengthRange};
    }
    const auto bytes = addressing(fields, 0);
    if (const auto* refusal = std::get_if<Refusal>(&bytes)) {
        return *refusal;
    }
    const auto& [station, function, start] = std::get<Addressing>(bytes);
    const auto n = static_cast<std::uint8_t>(count);
    return MeasurementRequest{rtu::queryFrame(station, function, start, n), n};
}

// The register read is the start field plus index + 1: with a start of 0, index 4 reads register
// 5.
Outcome<rtu::RequestFrame> parameterRead(const ModbusFields& fields, int index)
{
    const auto bytes = addressing(fields, index + 1);
    if (const auto* refusal = std::get_if<Refusal>(&bytes)) {
        return *refusal;
    }
    const auto& [station, function, reg] = std::get<Addressing>(bytes);
    return rtu::parameterReadFrame(station, function, reg);
}

Outcome<rtu::RequestFrame> parameterWrite(const QString& station, const QString& value, int index)
{
    const auto number = numberOf(value);
    // The value is taken in single precision, and so is the wrap of negatives.
    float v = number ? static_cast<float>(*number) : 0.0F;
    if (!number || v > 65535.0F || v < -65535.0F) {
        return Refusal{MessageTexts::badValue};
    }
    // Negatives are sent as 16-bit two's complement: -1 becomes 65535 and -65535 becomes 1.
    if (v < 0) {
        v = v + 65536.0F;
    }
    // For example, -0.4 wraps to about 65535.6 and rounds to 65536, which the next check refuses.
    const float n = std::nearbyint(v);
    // Values just below zero round up to 65536, which two bytes cannot hold.
    if (n > 65535.0F) {
        return Refusal{MessageTexts::badValue};
    }
    const auto address = wholeByte(station);
    if (!address) {
        return Refusal{MessageTexts::badStation};
    }
    return rtu::parameterWriteFrame(*address, static_cast<std::uint8_t>(index),
                                    static_cast<std::uint16_t>(n));
}

Outcome<rtu::RequestFrame> addressChange(const QString& oldAddress, const QString& newAddress)
{
    const auto oldNumber = numberOf(oldAddress);
    if (!oldNumber) {
        return Refusal{MessageTexts::badOldAddress};
    }
    const auto newNumber = numberOf(newAddress);
    if (!newNumber) {
        return Refusal{MessageTexts::badNewAddress};
    }
    const double from = wholePart(*oldNumber);
    const double to = wholePart(*newNumber);
    if (from < 1 || to < 1) {
        return Refusal{MessageTexts::addressBelowOne};
    }
    // Only the new address is held to 35. The old one may be anything up to 255, so a station at
    // 200 can be moved to 10.
    if (to > 35) {
        return Refusal{MessageTexts::addressAbove35};
    }
    if (from > 255) {
        return Refusal{MessageTexts::addressBelowOne};
    }
    return rtu::addressChangeFrame(static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to));
}

// The limits apply to the whole part, so 49.9 is refused as 49, while the result is rounded with
// halves to even: 51.5 gives 52.
Outcome<int> pollInterval(const QString& text)
{
    const auto number = numberOf(text);
    if (!number || wholePart(*number) < 50 || wholePart(*number) > 60000) {
        return Refusal{MessageTexts::badInterval};
    }
    return static_cast<int>(roundHalfEven(*number));
}

// An empty result means there is nothing to warn of: the interval is long enough, or an input is
// invalid and no time can be worked out.
QString intervalTooShort(const QString& interval, const QString& count, int baud)
{
    const auto ms = pollInterval(interval);
    const auto registers = numberOf(count);
    if (!std::holds_alternative<int>(ms) || !registers || baud <= 0) {
        return {};
    }
    const double n = wholePart(*registers);
    if (n < 1 || n > 24) {
        return {};
    }
    const int wanted = static_cast<int>(n);
    // Compares in nanoseconds and in 64 bits, since 60000 ms is 60,000,000,000 ns and overflows 32
    // bits. An interval equal to the wire time is accepted.
    if (std::int64_t{std::get<int>(ms)} * 1'000'000 >= rtu::exchangeWireTimeNs(wanted, baud)) {
        return {};
    }
    return QStringLiteral(
               "定时时长短于一次请求和应答在线路上的时间：%1 波特、%2 个寄存器至少需要 %3 ms")
        .arg(baud)
        .arg(wanted)
        .arg(rtu::shortestPollIntervalMs(wanted, baud));
}

} // namespace console
