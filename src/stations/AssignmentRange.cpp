/*
 * Checks the three numbers typed for a batch and returns either a usable range or the message for
 * the first one that fails. Later code can rely on whole addresses with first no greater than
 * last.
 */
#include "stations/AssignmentRange.h"

#include "link/Protocol.h"

#include <cmath>

namespace stations {

namespace {

constexpr std::string_view kBadFirst = "起始地址有误，应该为1-35的整数!";
constexpr std::string_view kBadLast = "结束地址有误，应该为1-35的整数!";
constexpr std::string_view kBackwards = "起始地址不能大于结束地址!";
constexpr std::string_view kBadFactory = "出厂地址有误，应该为1-247的整数!";

std::optional<int> wholeWithin(std::optional<double> value, int low, int high)
{
    // The order matters: an absent value is caught before it is dereferenced, and NaN or infinity
    // before the comparisons. 3.0 passes, 3.5 does not.
    if (!value || !std::isfinite(*value) || std::floor(*value) != *value || *value < low ||
        *value > high) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

} // namespace

std::variant<AssignmentRange, std::string> checkAssignmentInput(std::optional<double> first,
                                                                std::optional<double> last,
                                                                std::optional<double> factory)
{
    const auto from = wholeWithin(first, kLowestAssigned, kHighestAssigned);
    if (!from) {
        return std::string(kBadFirst);
    }
    const auto to = wholeWithin(last, kLowestAssigned, kHighestAssigned);
    if (!to) {
        return std::string(kBadLast);
    }
    // Equal ends are allowed: 5 to 5 is a batch of one sensor.
    if (*from > *to) {
        return std::string(kBackwards);
    }
    const auto comesWith = wholeWithin(factory, rtu::kLowestStation, rtu::kHighestStation);
    if (!comesWith) {
        return std::string(kBadFactory);
    }
    return AssignmentRange{*from, *to, *comesWith};
}

} // namespace stations
