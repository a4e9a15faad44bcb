/*
 * Parses a typed list of angles and ranges into points in tenths of a degree, or returns a message
 * that says what is wrong. The text is first reduced to plain ASCII without blanks, then split at
 * commas, and each item is read as one angle or as from-to/step. The finished list is checked last
 * as a whole, because order and repeats can only be judged across items. Helpers report failure
 * through a shared refusal string, which is passed on at once.
 */
#include "verify/ReferencePoints.h"

#include <optional>

namespace verify {

namespace {

// A full turn in tenths of a degree, so 3600 stands for 360.0 and valid angles run from 0 to 3599.
constexpr int kFullTurn = 3600;

// The full-width forms in UTF-8: U+FF0C ， U+3001 、 U+FF0E ． U+FF0D －
// U+FF0F ／ U+3000 (the ideographic space), and the digits U+FF10 to U+FF19.
std::optional<std::string> asciiForm(std::string_view text, std::string& refusal)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Blanks are dropped wherever they stand, also inside a number: "1 0" is read as 10.
            if (c != ' ' && c != '\t') {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // The lead byte of a UTF-8 sequence tells its length. A stray byte that is no lead byte
        // counts as one, so the loop still moves on.
        std::size_t length = (c & 0xE0) == 0xC0   ? 2
                             : (c & 0xF0) == 0xE0 ? 3
                             : (c & 0xF8) == 0xF0 ? 4
                                                  : 1;
        // A sequence cut off by the end of the text is shortened to what is there. It then matches
        // no known form and is refused.
        length = std::min(length, text.size() - i);
        const std::string_view glyph = text.substr(i, length);
        i += length;
        if (glyph == "\xEF\xBC\x8C" || glyph == "\xE3\x80\x81") {
            out += ',';
        } else if (glyph == "\xEF\xBC\x8E") {
            out += '.';
        } else if (glyph == "\xEF\xBC\x8D") {
            out += '-';
        } else if (glyph == "\xEF\xBC\x8F") {
            out += '/';
        } else if (glyph == "\xE3\x80\x80") {
            // a space
        } else if (glyph.size() == 3 && glyph[0] == '\xEF' && glyph[1] == '\xBC' &&
                   static_cast<unsigned char>(glyph[2]) >= 0x90 &&
                   static_cast<unsigned char>(glyph[2]) <= 0x99) {
            // The last byte runs from 0x90 to 0x99 for the digits 0 to 9, so 0x95 gives '5'.
            out += static_cast<char>('0' + (static_cast<unsigned char>(glyph[2]) - 0x90));
        } else {
            refusal = "参考点中有无法识别的字符“" + std::string(glyph) + "”";
            return std::nullopt;
        }
    }
    return out;
}

// Reads one angle into tenths. The number is the piece to parse, and item is the whole list entry,
// quoted in the refusal. "12.5" and "12.50" both give 125, "12.55" is refused for its second
// decimal, and "12." for having none.
std::optional<int> tenthsOf(std::string_view number, std::string_view item, std::string& refusal)
{
    const auto outside = [&] {
        refusal = "参考点“" + std::string(item) + "”不是 0 至 359.9 之间的角度";
        return std::nullopt;
    };
    if (number.empty() || number.front() < '0' || number.front() > '9') {
        return outside();
    }
    long long whole = 0;
    std::size_t i = 0;
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
        whole = whole * 10 + (number[i] - '0');
        // Stopping as soon as the value reaches a full turn keeps a long string of digits from
        // overflowing. For "360" this happens at the third digit.
        if (whole * 10 >= kFullTurn) {
            return outside();
        }
    }
    int tenth = 0;
    if (i < number.size() && number[i] == '.') {
        const std::string_view decimals = number.substr(i + 1);
        if (decimals.empty() || decimals.find_first_not_of("0123456789") != decimals.npos) {
            return outside();
        }
        // Zeros after the first decimal change nothing and are accepted.
        if (decimals.find_first_not_of('0', 1) != decimals.npos) {
            refusal = "参考点“" + std::string(item) + "”最多一位小数";
            return std::nullopt;
        }
        tenth = decimals.front() - '0';
        i = number.size();
    }
    // Anything left over, such as the "x" in "12x", makes the whole piece invalid.
    if (i != number.size()) {
        return outside();
    }
    const long long value = whole * 10 + tenth;
    if (value >= kFullTurn) {
        return outside();
    }
    return static_cast<int>(value);
}

bool refuseCount(std::size_t count, std::string& refusal)
{
    if (count <= kMostPoints) {
        return false;
    }
    refusal =
        "参考点最多 " + std::to_string(kMostPoints) + " 个，现有 " + std::to_string(count) + " 个";
    return true;
}

} // namespace

// 1234 becomes "123.4" and 1200 becomes "120". The point must not be negative, or the digit
// arithmetic would give a wrong character.
std::string pointText(Tenths point)
{
    std::string text = std::to_string(point / 10);
    if (point % 10 != 0) {
        text += '.';
        text += static_cast<char>('0' + point % 10);
    }
    return text;
}

std::variant<std::vector<Tenths>, std::string> parseReferencePoints(std::string_view text)
{
    std::string refusal;
    const auto ascii = asciiForm(text, refusal);
    if (!ascii) {
        return refusal;
    }
    if (ascii->empty()) {
        return std::string("请输入参考点，例如 0-330/30 或 0,45,90,180");
    }

    std::vector<Tenths> points;
    // A view into ascii, which therefore has to live until the loop ends.
    std::string_view rest = *ascii;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // Also catches a comma at the end: after "0,45," the rest is empty and the loop comes
        // round once more.
        if (item.empty()) {
            return std::string("参考点列表中有空项");
        }
        const auto dash = item.find('-');
        // A dash in front is a minus sign, not a range without a start.
        if (dash == 0) {
            return "参考点“" + std::string(item) + "”不是 0 至 359.9 之间的角度";
        }
        if (dash == item.npos) {
            if (item.find('/') != item.npos) {
                return "参考点“" + std::string(item) + "”不是角度，范围应写作 0-330/30";
            }
            const auto point = tenthsOf(item, item, refusal);
            if (!point) {
                return refusal;
            }
            points.push_back(static_cast<Tenths>(*point));
        } else {
            const auto slash = item.find('/', dash);
            if (slash == item.npos) {
                return "范围“" + std::string(item) + "”缺少步长，例如 0-330/30";
            }
            const auto from = tenthsOf(item.substr(0, dash), item, refusal);
            if (!from) {
                return refusal;
            }
            const auto to = tenthsOf(item.substr(dash + 1, slash - dash - 1), item, refusal);
            if (!to) {
                return refusal;
            }
            const auto step = tenthsOf(item.substr(slash + 1), item, refusal);
            if (!step) {
                return refusal;
            }
            if (*step == 0) {
                return "范围“" + std::string(item) + "”的步长不能为 0";
            }
            // The span is measured clockwise and may pass through 0. For 330-30/30 it is (300 -
            // 3300 + 3600) % 3600 = 600, which gives the points 330, 0 and 30.
            const int span = (*to - *from + kFullTurn) % kFullTurn;
            // The division drops a remainder, so an end that the step does not hit is left out:
            // 0-100/30 gives 0, 30, 60 and 90. Equal ends give a single point.
            const std::size_t count = static_cast<std::size_t>(span / *step) + 1;
            // Counted before any point is added, so a fine step such as 0-359.9/0.1, which means
            // 3600 points, is judged without building them.
            if (refuseCount(points.size() + count, refusal)) {
                return refusal;
            }
            for (int k = 0; k <= span / *step; ++k) {
                points.push_back(static_cast<Tenths>((*from + k * *step) % kFullTurn));
            }
        }
        if (refuseCount(points.size(), refusal)) {
            return refusal;
        }
        if (comma == rest.npos) {
            break;
        }
        rest = rest.substr(comma + 1);
    }

    // Clockwise, at most once round: the turns from each point to the next
    // add up to less than a full turn. A point given twice is a turn of none.
    int turned = 0;
    // For 0,90,45 the turns are 900 and then (450 - 900 + 3600) % 3600 = 3150. Their sum of 4050
    // passes 3600, so the list is refused.
    for (std::size_t i = 1; i < points.size(); ++i) {
        const int turn = (points[i] - points[i - 1] + kFullTurn) % kFullTurn;
        if (turn == 0) {
            return "参考点 " + pointText(points[i]) + " 重复";
        }
        turned += turn;
        if (turned >= kFullTurn) {
            // Coming back to an earlier point also completes a turn, as in 0,180,0. Looking for an
            // equal point first gives the message about a repeat instead of the one about order.
            for (std::size_t j = 0; j < i; ++j) {
                if (points[j] == points[i]) {
                    return "参考点 " + pointText(points[i]) + " 重复";
                }
            }
            return "参考点须按顺时针方向排列且不超过一圈：" + pointText(points[i]) + " 不应排在 " +
                   pointText(points[i - 1]) + " 之后";
        }
    }
    return points;
}

} // namespace verify
