/*
 * Both lookups scan one constant table, so a Modbus exception code's Chinese name and English key
 * come from the same row; a code without a row gets a fixed fallback text.
 */
#include "bus/ExceptionNames.h"

namespace bus {

namespace {

struct Named
{
    std::uint8_t code;
    std::string_view name;
    std::string_view key;
};

// Codes 0x07 and 0x09 have no row, so they come out as unknown, just as 0x00 does.
constexpr Named kNames[] = {
    {0x01, "非法功能", "illegal_function"},
    {0x02, "非法数据地址", "illegal_data_address"},
    {0x03, "非法数据值", "illegal_data_value"},
    {0x04, "从站设备故障", "server_device_failure"},
    {0x05, "确认", "acknowledge"},
    {0x06, "从站设备忙", "server_device_busy"},
    {0x08, "存储奇偶性差错", "memory_parity_error"},
    {0x0A, "网关路径不可用", "gateway_path_unavailable"},
    {0x0B, "网关目标设备响应失败", "gateway_target_failed_to_respond"},
};

const Named* find(std::uint8_t code)
{
    for (const Named& named : kNames) {
        if (named.code == code) {
            return &named;
        }
    }
    return nullptr;
}

} // namespace

std::string_view exceptionName(std::uint8_t code)
{
    const Named* named = find(code);
    return named != nullptr ? named->name : "未知异常";
}

std::string_view exceptionKey(std::uint8_t code)
{
    const Named* named = find(code);
    return named != nullptr ? named->key : "unknown";
}

} // namespace bus
