#pragma once

#include "bus/Line.h"
#include "cli/Loop.h"

#include <memory>
#include <optional>
#include <string>

class QSerialPort;

namespace cli {

// The serial line the command line's requests go through, on its loop: the
// port's descriptor where the loop is a plain one of its own
// (DescriptorLine), Qt Serial Port's signals where it is Qt's event loop
// (bus::SerialPortLine). The port outlives the line.
std::unique_ptr<bus::Line> portLine(Loop& loop, QSerialPort& port, int baud);

// Sets the port of a line portLine made to `baud`, and the line's times with
// it; why not, in the window's language, when the port refuses the rate.
std::optional<std::string> setPortLineRate(bus::Line& line, QSerialPort& port, int baud);

} // namespace cli
