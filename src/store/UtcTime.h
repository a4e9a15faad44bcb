#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// Times in the records are UTC in one fixed form, "2026-12-31T09:18:28.123Z":
// always 24 characters, so their text order is their time order and SQLite
// compares them as it compares any text.
inline constexpr std::size_t kUtcTextSize = 24;

// The text of a time in milliseconds since the epoch (years 0 to 9999).
std::string utcText(std::int64_t epochMs);
// The same into a buffer of its own, without allocating.
void writeUtcText(std::int64_t epochMs, char (&out)[kUtcTextSize]);
// The exact form utcText() writes, back to milliseconds; nothing for any
// other text.
std::optional<std::int64_t> parseUtcText(std::string_view text);

// A time as a person types it for a span: "2026-12-31", "2026-12-31T09:18",
// "2026-12-31 09:18:28.5", each with "Z", "+08:00" or "+0800" for its zone
// or, without one, in the computer's local time. Nothing for anything else.
std::optional<std::int64_t> parseTimeArgument(std::string_view text);

} // namespace store
