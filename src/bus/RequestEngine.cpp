/*
 * Joins line and core; the line is built first because the core's constructor uses it.
 */
#include "bus/RequestEngine.h"

namespace bus {

RequestEngine::RequestEngine(QSerialPort& port, int baud, QObject* parent)
    : QObject(parent), m_line(port, baud), m_core(m_line)
{
}

} // namespace bus
