#include "cli/PortLine.h"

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

} // namespace cli
