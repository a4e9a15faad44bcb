#pragma once

#include "cli/CommandLine.h"
#include "cli/Printer.h"
#include "cli/Report.h"

class QSerialPort;

namespace cli {

// send: a frame of one's own (its CRC already appended unless --no-crc)
// goes out on the open line as it is, and what comes back within the
// time-out is cut into frames by the line's framing rule and printed in hex
// with its meaning. A broadcast (station 0) is answered by nobody and is
// not waited for. Returns the exit code: 0 for a reply whose CRC checks, 4
// for an exception, 1 when nothing or nothing whole came back, 3 when the
// port went away.
int sendFrame(const Invocation& invocation, QSerialPort& line, Printer& printer, Report& report);

} // namespace cli
