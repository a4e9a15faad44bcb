#pragma once

#include <cstdint>
#include <string_view>

namespace bus {

// The Modbus exception codes by their standard meaning, as the operator reads
// them ("非法数据地址"), and as a short English key for scripts
// ("illegal_data_address").
std::string_view exceptionName(std::uint8_t code);
std::string_view exceptionKey(std::uint8_t code);

} // namespace bus
