#pragma once

#include <chrono>
#include <span>
#include <string>

namespace stations {

// One sensor's turn in a batch assignment.
struct AssignmentRecord
{
    std::chrono::system_clock::time_point at;
    int oldAddress = 0;
    int newAddress = 0;
    std::string serialNumber; // as typed or scanned; may be empty
    bool assigned = false;    // it answers at its new address
    std::string result;       // "已分配", or why not, in UTF-8
};

// The log as the content of a CSV file: a UTF-8 byte order mark so that
// spreadsheet programs read the Chinese, a header row, then one row per
// record, RFC 4180 (fields quoted where they hold a comma, a quote, CR or
// LF; rows ended by CR LF). Columns: 时间 (local ISO-8601 to the
// millisecond with the UTC offset), 原地址, 新地址, 序列号, 结果.
std::string assignmentLogCsv(std::span<const AssignmentRecord> records);

// "2026-12-31T09:18:28.123+08:00" in the machine's time zone.
std::string localIsoTime(std::chrono::system_clock::time_point at);

} // namespace stations
