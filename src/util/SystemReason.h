#pragma once

#include <string>

namespace util {

// The system's reason for a failed call, in the window's language (UTF-8):
// "磁盘已满" for ENOSPC. A number it has no words for is given with the C
// library's text, so nothing is ever reported as an unknown error.
std::string systemReason(int errorNumber);

} // namespace util
