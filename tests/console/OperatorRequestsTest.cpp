/*
 * Checks how texts typed by the operator become numbers and then request frames, or refusals
 * carrying the message shown for them. The query, parameter and address tests flatten an outcome
 * into one string, the frame in hex or the refusal's message, so accepted and refused inputs can
 * share a table. The polling tests compare milliseconds and warning texts instead. No window or
 * port is set up here.
 */
#include "console/OperatorRequests.h"
#include "console/MessageTexts.h"
#include "console/NumericText.h"
#include "link/HexText.h"

#include <gtest/gtest.h>

namespace {

using namespace console;

// Flattens an outcome so that one string comparison covers both results. The prefix on a refusal
// cannot occur in a hex frame, so the two are never mistaken for each other.
template <typename T> std::string sent(const Outcome<T>& outcome)
{
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        return "refused: " + refusal->message.toStdString();
    }
    // A measurement request carries its frame beside the register count, while the other outcomes
    // hold the frame itself. The choice has to be made at compile time, because taking .frame from
    // a bare frame would not compile.
    if constexpr (std::is_same_v<T, MeasurementRequest>) {
        return rtu::requestText(std::get<T>(outcome).frame);
    } else {
        return rtu::requestText(std::get<T>(outcome));
    }
}

// Must build the same prefix as sent(), or the refusal rows would fail.
std::string refused(const QString& message)
{
    return "refused: " + message.toStdString();
}

TEST(NumericText, OneRuleForEveryField)
{
    for (const char* number : {"0", "12", "-3", "+4", " 7 ", "2.5", ".5", "5.", "1e3", "-2E-1"}) {
        EXPECT_TRUE(numberOf(number).has_value()) << number;
    }
    // The whole text has to be one finite decimal number: 1e is unfinished, 0x10 is hexadecimal,
    // and 1e999 is larger than a double can hold.
    for (const char* text :
         {"", " ", "abc", "1,5", "0x10", "1e", "--1", "1 2", "inf", "nan", "1e999"}) {
        EXPECT_FALSE(numberOf(text).has_value()) << text;
    }
    // Full-width forms, as a Chinese input method types them.
    const struct
    {
        const char* text;
        double value;
    } fullWidth[] = {
        {"１", 1},        {"２．５", 2.5}, {"－３", -3}, {"＋４", 4}, {"\u3000７\u3000", 7},
        {"１ｅ３", 1000}, {"１２0", 120},
    };
    for (const auto& c : fullWidth) {
        EXPECT_EQ(numberOf(QString::fromUtf8(c.text)), c.value) << c.text;
    }
    // The tolerance ends at full-width digits, signs, point and exponent. A full-width comma, a
    // Chinese numeral, the ideographic full stop and an Arabic-Indic digit stay refused.
    for (const char* text : {"１，５", "一", "２。５", "٣"}) {
        EXPECT_FALSE(numberOf(QString::fromUtf8(text)).has_value()) << text;
    }
    // Rounds towards minus infinity; cutting off the fraction would give 0 instead.
    EXPECT_EQ(wholePart(-0.5), -1);
    // A tie goes to the even neighbour, so 2.5 goes down and 3.5 goes up. This is why a station of
    // 2.5 is sent as 02 below and a function of 3.5 as 04.
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
}

TEST(OperatorRequests, MeasurementQuery)
{
    struct Case
    {
        ModbusFields fields;
        std::string expected;
    };
    // The fields stand in the order station, function, start, count. The count is rounded down,
    // unlike station and function, so 2.7 asks for 2 registers. Station, function and start each
    // go out as one byte's worth: 255 still passes, 300 and -1 do not. The count runs from 1 to
    // 24.
    const Case cases[] = {
        {{"1", "3", "0", "1"}, "01 03 00 00 00 01 84 0A "},
        {{"2", "3", "0", "1"}, "02 03 00 00 00 01 84 39 "},
        {{"2", "3", "0", "24"}, "02 03 00 00 00 18 45 F3 "},
        {{"2", "3", "0", "2.7"}, "02 03 00 00 00 02 C4 38 "},
        {{"2", "3.5", "0", "1"}, "02 04 00 00 00 01 31 F9 "},
        {{"2.5", "3", "0", "1"}, "02 03 00 00 00 01 84 39 "},
        {{"255", "255", "255", "1"}, "FF FF 00 FF 00 01 F1 F0 "},
        {{"abc", "3", "0", "1"}, refused(MessageTexts::badStation)},
        {{"2", "abc", "0", "1"}, refused(MessageTexts::badFunction)},
        {{"2", "3", "0", "abc"}, refused(MessageTexts::badLength)},
        {{"2", "3", "abc", "1"}, refused(MessageTexts::badStart)},
        {{"2", "3", "0", "25"}, refused(MessageTexts::lengthRange)},
        {{"2", "3", "0", "0"}, refused(MessageTexts::lengthRange)},
        {{"2", "3", "0", "-1"}, refused(MessageTexts::lengthRange)},
        {{"300", "3", "0", "1"}, refused(MessageTexts::badStation)},
        {{"-1", "3", "0", "1"}, refused(MessageTexts::badStation)},
        {{"2", "300", "0", "1"}, refused(MessageTexts::badFunction)},
        {{"2", "-1", "0", "1"}, refused(MessageTexts::badFunction)},
        {{"2", "3", "300", "1"}, refused(MessageTexts::badStart)},
        {{"2", "3", "-1", "1"}, refused(MessageTexts::badStart)},
        // The order of the checks decides which message a doubly wrong query gets.
        {{"abc", "abc", "abc", "abc"}, refused(MessageTexts::badStation)},
        {{"2", "3", "abc", "abc"}, refused(MessageTexts::badLength)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sent(measurementQuery(c.fields)), c.expected)
            << c.fields.station.toStdString() << "/" << c.fields.function.toStdString() << "/"
            << c.fields.start.toStdString() << "/" << c.fields.count.toStdString();
    }
    // The count is also kept as a number beside the frame, 24 here for the 00 18 in the hex text.
    const auto query = std::get<MeasurementRequest>(measurementQuery({"2", "3", "0", "24"}));
    EXPECT_EQ(query.registerCount, 24);
}

TEST(OperatorRequests, ParameterReadAndWrite)
{
    // The register read is start plus index plus one: start 0 with index 4 gives 00 05, and start
    // 10 gives 00 0F. Start 251 would give 256, which no longer fits one byte, and is refused.
    const ModbusFields defaults{"2", "3", "0", "1"};
    // A write sends 16 bits, with negative numbers in two's complement: -1 becomes FF FF and
    // -65535 becomes 00 01. Halves go to the even neighbour, so 1000.5 sends 1000 (03 E8) and
    // 1001.5 sends 1002 (03 EA). Both -0.5 and -0.3 are refused although they would round to zero.
    const std::pair<std::string, std::string> cases[] = {
        {sent(parameterRead(defaults, 4)), "02 03 00 05 00 01 94 38 "},
        {sent(parameterRead({"2", "3", "10", "1"}, 4)), "02 03 00 0F 00 01 B4 3A "},
        {sent(parameterRead({"abc", "3", "0", "1"}, 4)), refused(MessageTexts::badStation)},
        {sent(parameterRead({"256", "3", "0", "1"}, 4)), refused(MessageTexts::badStation)},
        {sent(parameterRead({"2", "x", "0", "1"}, 4)), refused(MessageTexts::badFunction)},
        {sent(parameterRead({"2", "3", "251", "1"}, 4)), refused(MessageTexts::badStart)},
        {sent(parameterWrite("2", "1000", 4)), "02 06 0A 05 03 E8 9A 9E "},
        {sent(parameterWrite("2", "65535", 4)), "02 06 0A 05 FF FF 9B 90 "},
        {sent(parameterWrite("2", "-1", 4)), "02 06 0A 05 FF FF 9B 90 "},
        {sent(parameterWrite("2", "-65535", 4)), "02 06 0A 05 00 01 5B E0 "},
        {sent(parameterWrite("2", "1000.5", 4)), "02 06 0A 05 03 E8 9A 9E "},
        {sent(parameterWrite("2", "1001.5", 4)), "02 06 0A 05 03 EA 1B 5F "},
        {sent(parameterWrite("2", "65536", 4)), refused(MessageTexts::badValue)},
        {sent(parameterWrite("2", "-65536", 4)), refused(MessageTexts::badValue)},
        {sent(parameterWrite("2", "abc", 4)), refused(MessageTexts::badValue)},
        {sent(parameterWrite("2", "-0.5", 4)), refused(MessageTexts::badValue)},
        {sent(parameterWrite("2", "-0.3", 4)), refused(MessageTexts::badValue)},
        {sent(parameterWrite("abc", "1000", 4)), refused(MessageTexts::badStation)},
        {sent(parameterWrite("256", "1000", 4)), refused(MessageTexts::badStation)},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
}

TEST(OperatorRequests, AddressChange)
{
    // Old address first, then the new one. The frame is sent to the old address and carries the
    // new one as its value, so 1 to 35 ends in 00 23 before the CRC. Fractions are cut off, which
    // turns 2.9 into 2 and 0.9 into a refused 0. An old address of 256 gets the same message as
    // one below 1.
    const std::tuple<const char*, const char*, std::string> cases[] = {
        {"1", "2", "01 06 0B 00 00 02 0A 2F "},
        {"1", "35", "01 06 0B 00 00 23 CA 37 "},
        {"1", "2.9", "01 06 0B 00 00 02 0A 2F "},
        {"255", "1", "FF 06 0B 00 00 01 5F F0 "},
        {"1", "36", refused(MessageTexts::addressAbove35)},
        {"1", "0", refused(MessageTexts::addressBelowOne)},
        {"0", "2", refused(MessageTexts::addressBelowOne)},
        {"1", "-1", refused(MessageTexts::addressBelowOne)},
        {"-1", "2", refused(MessageTexts::addressBelowOne)},
        {"0.9", "2", refused(MessageTexts::addressBelowOne)},
        {"1", "0.9", refused(MessageTexts::addressBelowOne)},
        {"256", "2", refused(MessageTexts::addressBelowOne)},
        {"abc", "2", refused(MessageTexts::badOldAddress)},
        {"1", "abc", refused(MessageTexts::badNewAddress)},
        {"", "", refused(MessageTexts::badOldAddress)},
    };
    for (const auto& [from, to, expected] : cases) {
        EXPECT_EQ(sent(addressChange(from, to)), expected) << from << " -> " << to;
    }
}

TEST(OperatorRequests, PollInterval)
{
    // The limits are not applied to the rounded value: 60000.6 is accepted and becomes 60001,
    // while 49.9 is refused although it would round to 50.
    const std::pair<const char*, int> accepted[] = {{"50", 50},     {"60000", 60000},
                                                    {"1000", 1000}, {"60000.6", 60001},
                                                    {"50.5", 50},   {"51.5", 52}};
    for (const auto& [text, interval] : accepted) {
        const auto outcome = pollInterval(text);
        // Stops here on a refusal, since std::get would throw on the wrong alternative.
        ASSERT_TRUE(std::holds_alternative<int>(outcome)) << text;
        EXPECT_EQ(std::get<int>(outcome), interval) << text;
    }
    for (const char* text : {"49", "49.9", "60001", "abc", "", "-100"}) {
        EXPECT_TRUE(std::holds_alternative<Refusal>(pollInterval(text))) << text;
    }
}

TEST(OperatorRequests, IntervalTooShortForTheExchange)
{
    // Takes the baud rate, the register count and the time needed, rounded up to whole
    // milliseconds: 63.54 ms is told as 64, and an interval of 64 passes.
    const QString tooShort = QStringLiteral(
        "定时时长短于一次请求和应答在线路上的时间：%1 波特、%2 个寄存器至少需要 %3 ms");
    const struct
    {
        const char* interval;
        const char* count;
        int baud;
        QString tip;
    } cases[] = {
        // 8 + 2 x 24 + 5 bytes of ten bits at 9600 baud: 63.54 ms.
        {"50", "24", 9600, tooShort.arg(9600).arg(24).arg(64)},
        {"63", "24", 9600, tooShort.arg(9600).arg(24).arg(64)},
        {"64", "24", 9600, ""},
        {"50", "24", 14400, ""},
        {"100", "24", 4800, tooShort.arg(4800).arg(24).arg(128)},
        // 25 bytes at 4800 baud take 52.08 ms, 23 bytes 47.92.
        {"50", "6", 4800, tooShort.arg(4800).arg(6).arg(53)},
        {"50", "5", 4800, ""},
        {"50", "24.9", 9600, tooShort.arg(9600).arg(24).arg(64)},
        {"５０", "２４", 9600, tooShort.arg(9600).arg(24).arg(64)},
        // Texts the commands refuse name nothing.
        {"49", "24", 9600, ""},
        {"50", "25", 9600, ""},
        {"abc", "24", 9600, ""},
        {"50", "24", 0, ""},
    };
    // An empty tip means no warning. At 14400 baud the same 61 bytes take 42.36 ms, so 50 ms is
    // enough.
    for (const auto& c : cases) {
        EXPECT_EQ(
            intervalTooShort(QString::fromUtf8(c.interval), QString::fromUtf8(c.count), c.baud),
            c.tip)
            << c.interval << " ms, " << c.count << " registers, " << c.baud;
    }
}

} // namespace
