#pragma once

#include <QSqlDatabase>

#include <string>

namespace store {

// The file's format, which README.md documents for those who open it with
// sqlite3 or Python: the application id marks the file as this tool's
// records ("WX71"), the user version is the format's.
inline constexpr int kApplicationId = 0x57583731;
inline constexpr int kFormatVersion = 1;

// Readies a file for recording: write-ahead logging, the tables of a new
// file, and the checks of one already there. Empty when it is ready; else
// why not, in the window's language.
std::string prepareForRecording(QSqlDatabase& db);

// Whether an open file can be read as records; empty when it can.
std::string checkForReading(QSqlDatabase& db);

} // namespace store
