#include "link/TypedFrame.h"

#include "link/Crc16.h"

namespace rtu {

namespace {

int digitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool separates(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == ':' ||
           c == '-';
}

TypedFrame refused(TypedFrame::Fault fault, std::size_t at)
{
    TypedFrame frame;
    frame.fault = fault;
    frame.at = at;
    return frame;
}

} // namespace

TypedFrame typedFrame(std::string_view text, bool appendCrc)
{
    TypedFrame frame;
    std::size_t i = 0;
    while (i < text.size()) {
        if (separates(text[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            start = i += 2;
        }
        while (i < text.size() && !separates(text[i])) {
            if (digitValue(text[i]) < 0) {
                return refused(TypedFrame::Fault::NotHex, i);
            }
            ++i;
        }
        const std::size_t digits = i - start;
        if (digits == 0) {
            // "0x" with nothing after it.
            return refused(TypedFrame::Fault::NotHex, start);
        }
        if (digits > 2 && digits % 2 != 0) {
            return refused(TypedFrame::Fault::OddDigits, start);
        }
        if (digits <= 2) {
            int value = 0;
            for (std::size_t d = start; d < i; ++d) {
                value = value * 16 + digitValue(text[d]);
            }
            frame.bytes.push_back(static_cast<std::uint8_t>(value));
        } else {
            for (std::size_t d = start; d < i; d += 2) {
                frame.bytes.push_back(
                    static_cast<std::uint8_t>(digitValue(text[d]) * 16 + digitValue(text[d + 1])));
            }
        }
    }
    if (frame.bytes.empty()) {
        return refused(TypedFrame::Fault::Empty, 0);
    }
    frame.length = frame.bytes.size() + (appendCrc ? 2 : 0);
    if (frame.length > kLongestFrame) {
        TypedFrame tooLong = refused(TypedFrame::Fault::TooLong, 0);
        tooLong.length = frame.length;
        return tooLong;
    }
    if (appendCrc) {
        const std::uint16_t crc = modbusCrc(frame.bytes);
        // Low-order byte first on the wire.
        frame.bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        frame.bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return frame;
}

} // namespace rtu
