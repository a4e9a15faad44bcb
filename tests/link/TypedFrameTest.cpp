/*
 * Feeds typed text to typedFrame and checks the bytes to send, or the fault and its position. One
 * table covers separators, prefixes, letter case and bad input; a second test probes the 256-byte
 * limit from both sides, with and without an appended CRC.
 */
#include "link/TypedFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fault = rtu::TypedFrame::Fault;

struct TypedCase
{
    const char* text;
    bool appendCrc;
    Fault fault;
    // The bytes to send (CRCs worked out apart from the code under test),
    // or where the text goes wrong.
    std::vector<std::uint8_t> bytes = {};
    // Counted from 0 in text, and compared just for NotHex and OddDigits.
    std::size_t at = 0;
};

TEST(TypedFrame, HexInTheFormsIntegratorsWriteIt)
{
    const std::vector<std::uint8_t> query = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    // A run of digits splits into pairs, so 0A05 is two bytes, while a lone digit such as 1 is a
    // whole byte. A longer odd run is refused at its start: 100 in "01 03 100" gives 6. In "01 0x"
    // no digit follows the prefix, so the position is 5, the end of the text.
    for (const TypedCase& c : {
             TypedCase{"01 03 00 00 00 01", true, Fault::None, query},
             TypedCase{"010300000001", true, Fault::None, query},
             TypedCase{"0x01,0x03,0x00,0x00,0x00,0x01", true, Fault::None, query},
             TypedCase{" 1 3 0 0 0 1\r\n", true, Fault::None, query},
             TypedCase{"01-03-00-00-00-01-84-0a", false, Fault::None, query},
             TypedCase{"fa 25 02 00 00 01",
                       true,
                       Fault::None,
                       {0xFA, 0x25, 0x02, 0x00, 0x00, 0x01, 0x99, 0xFE}},
             TypedCase{"01 06 0A05 03E8",
                       true,
                       Fault::None,
                       {0x01, 0x06, 0x0A, 0x05, 0x03, 0xE8, 0x9A, 0xAD}},
             TypedCase{"FF", false, Fault::None, {0xFF}},
             TypedCase{"", true, Fault::Empty},
             TypedCase{" ,; ", true, Fault::Empty},
             TypedCase{"01 03 0G", true, Fault::NotHex, {}, 7},
             TypedCase{"01 03 100", true, Fault::OddDigits, {}, 6},
             TypedCase{"01 0x", true, Fault::NotHex, {}, 5},
             TypedCase{"01 03 00 00 00 01 ok", true, Fault::NotHex, {}, 18},
         }) {
        const rtu::TypedFrame frame = rtu::typedFrame(c.text, c.appendCrc);
        EXPECT_EQ(frame.fault, c.fault) << '"' << c.text << '"';
        // The fault rows leave c.bytes empty, so a refused text must yield no bytes at all.
        EXPECT_EQ(frame.bytes, c.bytes) << '"' << c.text << '"';
        if (c.fault == Fault::NotHex || c.fault == Fault::OddDigits) {
            EXPECT_EQ(frame.at, c.at) << '"' << c.text << '"';
        }
    }
}

TEST(TypedFrame, AFrameIsAtMost256BytesWithItsCrc)
{
    const auto typed = [](std::size_t bytes) {
        std::string text;
        for (std::size_t i = 0; i < bytes; ++i) {
            text += "5A ";
        }
        return text;
    };
    EXPECT_EQ(rtu::typedFrame(typed(256), false).bytes.size(), 256U);
    EXPECT_EQ(rtu::typedFrame(typed(254), true).bytes.size(), 256U);

    // 255 typed bytes and 2 of CRC make 257: length counts the CRC even though bytes stays empty.
    const rtu::TypedFrame withCrc = rtu::typedFrame(typed(255), true);
    EXPECT_EQ(withCrc.fault, Fault::TooLong);
    EXPECT_EQ(withCrc.length, 257U);
    EXPECT_TRUE(withCrc.bytes.empty());
    EXPECT_EQ(rtu::typedFrame(typed(257), false).fault, Fault::TooLong);
}

} // namespace
