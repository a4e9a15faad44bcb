/*
 * Picks at compile time which line class carries the requests, and later sets a new rate on the
 * port and then on the line.
 */
#include "cli/PortLine.h"

#include "serial/SerialErrorText.h"

#include <QSerialPort>

#ifdef WX_CLI_PLAIN_LOOP
#include "cli/DescriptorLine.h"
#else
#include "bus/SerialPortLine.h"
#endif

namespace cli {

std::unique_ptr<bus::Line> portLine(Loop& loop, QSerialPort& port, int baud)
{
#ifdef WX_CLI_PLAIN_LOOP
    return std::make_unique<DescriptorLine>(loop, port, baud);
#else
    static_cast<void>(loop);
    return std::make_unique<bus::SerialPortLine>(port, baud);
#endif
}

std::optional<std::string> setPortLineRate(bus::Line& line, QSerialPort& port, int baud)
{
    // The port goes first: if it refuses, the line keeps its old times.
    if (!port.setBaudRate(baud)) {
        const std::string why =
            serial::serialPortReason(port.error(), port.errorString()).toStdString();
        port.clearError();
        return why;
    }
    // What came at the rate before is noise at this one.
    port.clear(QSerialPort::Input);
#ifdef WX_CLI_PLAIN_LOOP
    // The cast is unchecked, so `line` must come from portLine in the same build.
    static_cast<DescriptorLine&>(line).setBaud(baud);
#else
    static_cast<bus::SerialPortLine&>(line).setBaud(baud);
#endif
    return std::nullopt;
}

} // namespace cli
