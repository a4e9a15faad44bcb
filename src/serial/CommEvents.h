#pragma once

namespace serial {

// Values of MSComm::CommEvent(). Only Receive carries data; everything else
// reports a line condition or an error.
namespace CommEvents {
constexpr int Receive = 2;
constexpr int Break = 1001;
constexpr int Frame = 1004;
constexpr int Overrun = 1006;
constexpr int RxOver = 1008;
constexpr int TxFull = 1010;
// The device went away (adapter unplugged, other side of a pseudo-terminal
// closed); the port is closed by then.
constexpr int DeviceLost = 1100;
} // namespace CommEvents

} // namespace serial
