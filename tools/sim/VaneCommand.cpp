/*
 * Turns one control line into a VaneCommand or the reason it was refused, and supplies the
 * direction codes and angle text for replies. The line is split on white space first, then judged
 * by its first word and the number of words.
 */
#include "VaneCommand.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace sim {

namespace {

// The views point into the caller's line and hold only as long as its characters do. Carriage
// return counts as space, so a line ending in CR LF parses like one ending in LF.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto start = line.find_first_not_of(" \t\r\n", at);
        if (start == line.npos) {
            break;
        }
        const auto end = line.find_first_of(" \t\r\n", start);
        out.push_back(line.substr(start, end == line.npos ? line.npos : end - start));
        at = end == line.npos ? line.size() : end;
    }
    return out;
}

} // namespace

std::string_view vaneTurnCode(VaneTurn turn)
{
    return turn == VaneTurn::Clockwise ? "cw" : "ccw";
}

std::optional<VaneTurn> vaneTurnNamed(std::string_view code)
{
    if (code == "cw") {
        return VaneTurn::Clockwise;
    }
    if (code == "ccw") {
        return VaneTurn::CounterClockwise;
    }
    return std::nullopt;
}

// to_chars ignores the locale, so the decimal point stays a point.
std::string vaneAngleText(double degrees)
{
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 1);
    return std::string(text, result.ptr);
}

std::variant<VaneCommand, std::string> parseVaneCommand(std::string_view line)
{
    const auto parts = words(line);
    if (parts.empty()) {
        return std::string("empty command; try: set 30.0 cw, or get");
    }
    VaneCommand command;
    if (parts[0] == "get") {
        if (parts.size() != 1) {
            return std::string("get takes nothing more");
        }
        return command;
    }
    if (parts[0] != "set") {
        return "unknown command " + std::string(parts[0]) + "; try: set 30.0 cw, or get";
    }
    if (parts.size() < 2 || parts.size() > 3) {
        return std::string("set takes an angle and, if wanted, cw or ccw");
    }
    command.kind = VaneCommand::Kind::Set;
    double angle = 0;
    const auto [end, error] =
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), angle);
    // from_chars accepts "nan" and "inf" and stops without an error at the first character it
    // cannot use, so only the end check catches "30x". NaN would pass both range comparisons.
    if (error != std::errc() || end != parts[1].data() + parts[1].size() || !std::isfinite(angle) ||
        angle < 0 || angle > 360) {
        return "angle " + std::string(parts[1]) + " is not 0 to 360 degrees";
    }
    // North is kept as one value: "set 360 ccw" becomes angle 0, counter-clockwise.
    command.angleDeg = angle == 360 ? 0 : angle;
    if (parts.size() == 3) {
        command.turn = vaneTurnNamed(parts[2]);
        if (!command.turn) {
            return "direction " + std::string(parts[2]) + " is neither cw nor ccw";
        }
    }
    return command;
}

} // namespace sim
