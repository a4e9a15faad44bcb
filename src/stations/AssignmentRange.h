#pragma once

#include <optional>
#include <string>
#include <variant>

namespace stations {

// The window's address change gives new addresses 1 to 35, so a batch gets
// those too; a sensor may come with any station address.
inline constexpr int kLowestAssigned = 1;
inline constexpr int kHighestAssigned = 35;
inline constexpr int kDefaultFactoryAddress = 1;

// The addresses a batch of new sensors is given, one after the other from
// `first` to `last`, and the address they come with.
struct AssignmentRange
{
    int first = kLowestAssigned;
    int last = kLowestAssigned;
    int factory = kDefaultFactoryAddress;

    int addresses() const { return last - first + 1; }
    bool operator==(const AssignmentRange&) const = default;
};

// The three fields as read (nothing when one is not a number), checked in
// their order. A refusal is the message that says what is wrong, in UTF-8.
std::variant<AssignmentRange, std::string> checkAssignmentInput(std::optional<double> first,
                                                                std::optional<double> last,
                                                                std::optional<double> factory);

} // namespace stations
