/*
 * Collects stream bytes in a fixed buffer until one ADU is whole, first the header, then as many
 * bytes as its length field asks for. The held count carries a partial frame from one call to the
 * next, and an impossible length sets a flag that stops reading until a reset.
 */
#include "link/MbapReader.h"

#include <algorithm>
#include <string_view>

namespace mbap {

namespace {

constexpr std::string_view kTooShort =
    "MBAP 长度字段 {n} 小于 2（单元标识和功能码），连接已失步，须重新连接";
constexpr std::string_view kTooLong =
    "MBAP 长度字段 {n} 大于 254（Modbus TCP 帧最长 260 字节），连接已失步，须重新连接";

std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

bool lengthPossible(std::uint16_t length)
{
    return length >= kMinLength && length <= kMaxLength;
}

} // namespace

AduReader::Step AduReader::read(std::span<const std::uint8_t> bytes, Adu& out)
{
    if (m_broken) {
        return {Status::Broken, 0};
    }
    std::size_t used = 0;
    // Copies no more than upTo still needs, so bytes of the next frame stay with the caller.
    const auto take = [&](std::size_t upTo) {
        const std::size_t count = std::min(upTo - m_held, bytes.size() - used);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(used), count,
                    m_bytes.begin() + static_cast<std::ptrdiff_t>(m_held));
        m_held += count;
        used += count;
    };

    if (m_held < kHeaderSize) {
        take(kHeaderSize);
        if (m_held < kHeaderSize) {
            return {Status::NeedMore, used};
        }
        // Checked before any PDU byte is copied: the largest length, 254, makes whole 6 + 254 =
        // 260, exactly the buffer's size.
        if (!lengthPossible(word(m_bytes, 4))) {
            m_broken = true;
            return {Status::Broken, used};
        }
    }
    // The length counts the unit id, which the header already holds.
    const std::size_t whole = kHeaderSize - 1 + word(m_bytes, 4);
    take(whole);
    if (m_held < whole) {
        return {Status::NeedMore, used};
    }
    out.transaction = word(m_bytes, 0);
    out.protocol = word(m_bytes, 2);
    out.length = word(m_bytes, 4);
    out.unit = m_bytes[6];
    out.pdu.assign(m_bytes.begin() + kHeaderSize,
                   m_bytes.begin() + static_cast<std::ptrdiff_t>(whole));
    // The old bytes remain, but a zero count makes the next call begin with a header.
    m_held = 0;
    return {out.protocol == kModbusProtocol ? Status::Frame : Status::Foreign, used};
}

std::string AduReader::why() const
{
    if (!m_broken) {
        return {};
    }
    // The offending length is still in the buffer, since a broken reader takes nothing more.
    const std::uint16_t length = word(m_bytes, 4);
    std::string text(length < kMinLength ? kTooShort : kTooLong);
    text.replace(text.find("{n}"), 3, std::to_string(length));
    return text;
}

void AduReader::reset()
{
    m_held = 0;
    m_broken = false;
}

} // namespace mbap
