#pragma once

#include "link/FrameMeaning.h"
#include "link/MbapFrame.h"

#include <cstdint>
#include <span>
#include <string>

namespace mbap {

// The header in words, as the monitor spells it out: "事务 12，单元 1，长度 6".
// A protocol id other than Modbus's 0 is named ("协议 3（不是 Modbus）"), and
// so is a length field that does not fit the PDU that came with it.
std::string headerWords(const Adu& adu);

// A monitor row's words for a Modbus TCP frame: its header, then its PDU as
// the RTU frame with the same station and PDU is described
// ("事务 12，单元 1，长度 6；请求：读保持寄存器 (03)，站 1，起始 0x0000，数量 1").
// `request` is the RTU request a reply answers, when known. A frame of another
// protocol gets its header only.
std::string describeAdu(rtu::Direction direction, const Adu& adu,
                        std::span<const std::uint8_t> request = {});

} // namespace mbap
