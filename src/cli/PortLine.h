#pragma once

#include "bus/Line.h"
#include "cli/Loop.h"

#include <memory>

class QSerialPort;

namespace cli {

// The serial line the command line's requests go through, on its loop: the
// port's descriptor where the loop is a plain one of its own
// (DescriptorLine), Qt Serial Port's signals where it is Qt's event loop
// (bus::SerialPortLine). The port outlives the line.
std::unique_ptr<bus::Line> portLine(Loop& loop, QSerialPort& port, int baud);

} // namespace cli
