#pragma once

#include <optional>
#include <string>

namespace store {

// Why a file cannot be written, or created, at `path`, or why its folder
// takes no new files (SQLite keeps its write-ahead log beside the file), in
// the window's language; empty when both can. The file is created, empty,
// when it is missing; nothing there is changed.
std::optional<std::string> cannotWrite(const std::string& path);

} // namespace store
