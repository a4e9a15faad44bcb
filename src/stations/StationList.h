#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace stations {

// The stations of a round, each once, lowest first: they are polled in
// that order whatever order they were typed in.
using StationList = std::vector<int>;

// Reads a list such as "1-8,12" or "1,3,7": stations 1 to 247 and ranges of
// them, separated by commas. A Chinese input method's forms are read too:
// full-width digits, "，" and "、" between items, "－" or "～" (and "~") in a
// range, blanks around anything. An empty item (",," or a trailing comma) is
// passed over. A refusal is the message that names what is wrong, in UTF-8:
// an item that is no station, a station out of range, a range backwards, a
// station named twice, or no station at all.
//
// There is no limit below the whole range: 247 one-register reads take
// about 5 s a cycle at 9600 baud, which a long list shows honestly, and a
// dead station soon costs only a tenth of its time-out a cycle.
std::variant<StationList, std::string> parseStationList(std::string_view text);

// The text back for a list, ascending, runs of three or more as ranges:
// "1-8,12", "1,2,5".
std::string stationListText(std::span<const int> stations);

} // namespace stations
