/*
 * Checks the words for a Modbus TCP frame: mbap::headerWords alone, then mbap::describeAdu, which
 * puts the same header words before the meaning of the PDU. Expected texts are written out in full
 * in kMeanings, so a change of wording in the RTU description shows up here as well.
 */
#include "link/MbapMeaning.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

namespace {

using mbap::Adu;
using rtu::Direction;

struct MeaningCase
{
    const char* name;
    Direction direction;
    Adu adu;
    // Written with its CRC, unlike the Adu beside it; it gives the reply's register its address.
    std::string request; // the RTU request a reply answers; may be empty
    const char* header;
    const char* words;
};

void PrintTo(const MeaningCase& c, std::ostream* out)
{
    *out << c.name;
}

// The length counts the unit and the PDU, so 4 bytes of PDU make 5. A length that disagrees is
// shown with the real one and the PDU is still decoded; a protocol other than 0 stops the decoding
// after the header.
const MeaningCase kMeanings[] = {
    {"Query",
     Direction::Request,
     {.transaction = 12, .length = 6, .unit = 1, .pdu = {0x03, 0x00, 0x00, 0x00, 0x01}},
     "",
     "事务 12，单元 1，长度 6",
     "事务 12，单元 1，长度 6；请求：读保持寄存器 (03)，站 1，起始 0x0000，数量 1"},
    {"Direction",
     Direction::Reply,
     {.transaction = 12, .length = 5, .unit = 1, .pdu = {0x03, 0x02, 0x07, 0x08}},
     "01 03 00 00 00 01 84 0A",
     "事务 12，单元 1，长度 5",
     "事务 12，单元 1，长度 5；应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = "
     "1800（风向 180.0°）"},
    {"GatewayPathUnavailable",
     Direction::Reply,
     {.transaction = 65535, .length = 3, .unit = 7, .pdu = {0x84, 0x0A}},
     "",
     "事务 65535，单元 7，长度 3",
     "事务 65535，单元 7，长度 3；异常应答：不可用网关路径 (0A)，站 7，读输入寄存器 (04)"},
    {"GatewayTargetSilent",
     Direction::Reply,
     {.transaction = 3, .length = 3, .unit = 1, .pdu = {0x83, 0x0B}},
     "",
     "事务 3，单元 1，长度 3",
     "事务 3，单元 1，长度 3；异常应答：网关目标设备响应失败 (0B)，站 1，读保持寄存器 (03)"},
    {"OtherProtocol",
     Direction::Reply,
     {.transaction = 12, .protocol = 3, .length = 5, .unit = 1, .pdu = {0x03, 0x02, 0x07, 0x08}},
     "",
     "事务 12，协议 3（不是 Modbus），单元 1，长度 5",
     "事务 12，协议 3（不是 Modbus），单元 1，长度 5；不予解码"},
    {"LengthThatDoesNotFit",
     Direction::Reply,
     {.transaction = 12, .length = 0, .unit = 1, .pdu = {0x03, 0x02, 0x07, 0x08}},
     "",
     "事务 12，单元 1，长度 0（实有 5）",
     "事务 12，单元 1，长度 0（实有 5）；应答：读保持寄存器 (03)，站 1，1 个寄存器：1800"},
};

class MbapMeaning : public testing::TestWithParam<MeaningCase>
{
};

TEST_P(MbapMeaning, SpellsOutTheHeaderThenThePdu)
{
    const MeaningCase& c = GetParam();
    EXPECT_EQ(mbap::headerWords(c.adu), c.header);
    EXPECT_EQ(mbap::describeAdu(c.direction, c.adu, hex(c.request)), c.words);
}

INSTANTIATE_TEST_SUITE_P(Frames, MbapMeaning, testing::ValuesIn(kMeanings));

} // namespace
