#pragma once

#include "link/ReplyDecoder.h"

#include <QString>

namespace console {

// What the window shows of a decoded reply. Every number is written in one
// fixed form ("180.0", "1000"), whatever the locale says.

// Register 0 is the direction in tenths of a degree, shown as "#0.0"; a later
// register shows its value in decimal, or "0" when it is 65535 (no value).
QString registerText(const rtu::DecodedReply::Register& reg);

// A later register with a value counts one more event beside the event itself.
bool registerCounts(const rtu::DecodedReply::Register& reg);

// Why a reply was refused, for the tooltip of the reply box; empty when it
// was taken.
QString refusalText(const rtu::ReplyVerdict& verdict);

} // namespace console
