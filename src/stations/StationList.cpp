/*
 * Turns a typed list such as "1-8,12" into station numbers, and such numbers back into short text.
 * parseStationList cuts the text at separators, readItem checks the shape of each piece, and
 * Number::station checks its value; the first fault ends the parse with a message quoting the
 * piece or number at fault. Accepted stations are marked in a bitset, which both reveals
 * duplicates and yields the list in ascending order. Text is read by code point rather than by
 * byte, because full-width digits, commas and dashes are accepted beside the ASCII ones.
 */
#include "stations/StationList.h"

#include "link/Protocol.h"

#include <algorithm>
#include <bitset>
#include <optional>

namespace stations {

namespace {

using rtu::kHighestStation;
using rtu::kLowestStation;

// The refusals, with the part that varies between the pieces.
constexpr std::string_view kNoStation = "请输入要轮询的站号，如 1-8,12";
constexpr std::string_view kNotAStationBefore = "“";
constexpr std::string_view kNotAStationAfter = "”不是站号，应为如 5 的站号或如 1-8 的范围";
constexpr std::string_view kOutOfRangeBefore = "站号 ";
constexpr std::string_view kOutOfRangeAfter = " 超出范围，应为 1-247";
constexpr std::string_view kBackwardsBefore = "范围 ";
constexpr std::string_view kBackwardsAfter = " 的起点大于终点";
constexpr std::string_view kTwiceBefore = "站号 ";
constexpr std::string_view kTwiceAfter = " 重复";

// Stands for a byte that could not be decoded. It is no digit, blank, separator or dash, so
// readItem rejects the item that holds it.
constexpr char32_t kNotUtf8 = 0xFFFD;

// One code point of UTF-8 from `pos`, which it moves past it; a byte that
// starts no valid sequence is passed over alone.
char32_t nextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    // The high bits of the first byte tell the length; 0 marks a byte that cannot start a
    // sequence. `pos` must be inside the text on entry.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x06 ? 2
                               : (lead >> 4) == 0x0E ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return kNotUtf8;
    }
    // The mask keeps the payload bits of the first byte. For "，", bytes EF BC 8C, it leaves 0x0F,
    // and the loop then builds 0x3FC and 0xFF0C.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the first byte is skipped, so a comma right after a broken sequence still
            // separates items.
            ++pos;
            return kNotUtf8;
        }
        code = (code << 6) | (next & 0x3F);
    }
    pos += length;
    return code;
}

std::optional<char> digitOf(char32_t code)
{
    if (code >= U'0' && code <= U'9') {
        return static_cast<char>(code);
    }
    // Full-width digits become ASCII here, so "１２" and "12" give the same number.
    if (code >= U'０' && code <= U'９') {
        return static_cast<char>('0' + (code - U'０'));
    }
    return std::nullopt;
}

bool separates(char32_t code)
{
    return code == U',' || code == U'，' || code == U'、';
}

bool joinsRange(char32_t code)
{
    return code == U'-' || code == U'－' || code == U'~' || code == U'～' || code == U'–' ||
           code == U'−';
}

bool blank(char32_t code)
{
    return code == U' ' || code == U'\t' || code == U'\u3000';
}

// A number as typed, in ASCII digits without leading zeros, and its value
// while it is small enough to be a station.
struct Number
{
    std::string digits;

    void add(char digit)
    {
        // A lone zero is dropped when another digit follows: "007" becomes "7", while "000" stays
        // "0" and is refused later as out of range.
        if (digits == "0") {
            digits.clear();
        }
        digits += digit;
    }
    std::optional<int> station() const
    {
        // The length is checked first because std::stoi throws on a number too big for int.
        // `digits` must not be empty; readItem keeps to that by adding a digit as soon as it
        // creates a Number.
        if (digits.size() > 3) {
            return std::nullopt;
        }
        const int value = std::stoi(digits);
        if (value < kLowestStation || value > kHighestStation) {
            return std::nullopt;
        }
        return value;
    }
};

// One item: a station, or two joined into a range.
struct Item
{
    std::string_view text; // as typed, without the blanks around it
    std::optional<Number> from;
    std::optional<Number> to;
    bool joined = false;
    bool wellFormed = true;
};

// Goes by code point because the full-width blank takes three bytes. With nothing but blanks,
// `begin` stays at the size and `end` at 0, which gives an empty view. The result points into the
// caller's text.
std::string_view trimmed(std::string_view text)
{
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        if (!blank(nextCodePoint(text, pos))) {
            begin = std::min(begin, at);
            end = pos;
        }
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

Item readItem(std::string_view text)
{
    Item item;
    item.text = trimmed(text);
    // The blank that ends a number: a second number after it is no station.
    bool numberClosed = false;
    for (std::size_t pos = 0; pos < text.size() && item.wellFormed;) {
        const char32_t code = nextCodePoint(text, pos);
        // Chosen anew for each character, so digits go to the second number once a dash has been
        // seen.
        std::optional<Number>& number = item.joined ? item.to : item.from;
        if (const auto digit = digitOf(code)) {
            if (numberClosed) {
                item.wellFormed = false;
                break;
            }
            if (!number) {
                number.emplace();
            }
            number->add(*digit);
        } else if (blank(code)) {
            // A blank closes a number only if one has begun: "1 - 8" is accepted, "1 2" is not.
            numberClosed = number.has_value();
        } else if (joinsRange(code) && item.from && !item.joined) {
            item.joined = true;
            numberClosed = false;
        } else {
            item.wellFormed = false;
        }
    }
    // This catches what the loop cannot see until the text ends: no number at all, or a range
    // without its end, as in "1-".
    item.wellFormed = item.wellFormed && item.from && (!item.joined || item.to);
    return item;
}

std::string refusal(std::string_view before, std::string_view what, std::string_view after)
{
    std::string text(before);
    text += what;
    text += after;
    return text;
}

} // namespace

std::variant<StationList, std::string> parseStationList(std::string_view text)
{
    std::bitset<kHighestStation + 1> named;
    std::size_t itemStart = 0;
    // Runs once more when the text is used up, to handle the last piece, which has no separator
    // after it. Setting itemStart past the size then ends the loop.
    for (std::size_t pos = 0; itemStart <= text.size();) {
        const std::size_t at = pos;
        const bool end = pos >= text.size();
        if (!end && !separates(nextCodePoint(text, pos))) {
            continue;
        }
        const std::string_view piece = text.substr(itemStart, at - itemStart);
        itemStart = end ? text.size() + 1 : pos;
        const Item item = readItem(piece);
        // Tested before wellFormed, which is false for an empty piece too. So "1,,3" and a
        // trailing comma are accepted.
        if (item.text.empty()) {
            continue;
        }
        if (!item.wellFormed) {
            return refusal(kNotAStationBefore, item.text, kNotAStationAfter);
        }
        // A well-formed item has its first number, and its second when joined, so these
        // dereferences hold.
        const auto from = item.from->station();
        if (!from) {
            return refusal(kOutOfRangeBefore, item.from->digits, kOutOfRangeAfter);
        }
        const auto to = item.joined ? item.to->station() : from;
        if (!to) {
            return refusal(kOutOfRangeBefore, item.to->digits, kOutOfRangeAfter);
        }
        if (*from > *to) {
            return refusal(kBackwardsBefore, item.from->digits + "-" + item.to->digits,
                           kBackwardsAfter);
        }
        // Overlaps count as duplicates: "1-5,3" is refused at 3.
        for (int station = *from; station <= *to; ++station) {
            if (named.test(static_cast<std::size_t>(station))) {
                return refusal(kTwiceBefore, std::to_string(station), kTwiceAfter);
            }
            named.set(static_cast<std::size_t>(station));
        }
    }
    // Reading the bitset upwards sorts the result: "12,1-3" gives 1, 2, 3, 12.
    StationList list;
    for (int station = kLowestStation; station <= kHighestStation; ++station) {
        if (named.test(static_cast<std::size_t>(station))) {
            list.push_back(station);
        }
    }
    if (list.empty()) {
        return std::string(kNoStation);
    }
    return list;
}

// Joins runs of consecutive numbers in the order given, without sorting: 1, 2, 3, 5, 6 becomes
// "1-3,5,6". An empty span gives empty text.
std::string stationListText(std::span<const int> stations)
{
    std::string text;
    for (std::size_t i = 0; i < stations.size();) {
        std::size_t last = i;
        while (last + 1 < stations.size() && stations[last + 1] == stations[last] + 1) {
            ++last;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(stations[i]);
        // Only a run of three or more becomes a range. For a run of two, just the first is written
        // and the next pass writes the other.
        if (last - i >= 2) {
            text += '-';
            text += std::to_string(stations[last]);
            i = last + 1;
        } else {
            ++i;
        }
    }
    return text;
}

} // namespace stations
