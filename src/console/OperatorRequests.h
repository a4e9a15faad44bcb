#pragma once

#include "link/RequestFrame.h"

#include <QString>

#include <variant>

namespace console {

// The operator's requests, from the texts of the window's fields to the frame
// that goes on the line, or to the message that refuses them. Nothing here
// touches the window or the port.

struct Refusal
{
    QString message;
};

// The four "MODBUS设置" fields.
struct ModbusFields
{
    QString station;
    QString function;
    QString start;
    QString count;
};

struct MeasurementRequest
{
    rtu::RequestFrame frame;
    int registerCount;
};

template <typename T> using Outcome = std::variant<Refusal, T>;

Outcome<MeasurementRequest> measurementQuery(const ModbusFields& fields);

// Reads the parameter of row `index`: register start + index + 1.
Outcome<rtu::RequestFrame> parameterRead(const ModbusFields& fields, int index);

// Writes `value` (-65535 to 65535; negatives wrap to 65536 + value) to the
// parameter of row `index`.
Outcome<rtu::RequestFrame> parameterWrite(const QString& station, const QString& value, int index);

Outcome<rtu::RequestFrame> addressChange(const QString& oldAddress, const QString& newAddress);

// The poll interval in milliseconds, 50 to 60000.
Outcome<int> pollInterval(const QString& text);

// The tooltip of the poll interval: empty when a query of `count` registers,
// its request and its reply, fits the interval at `baud` (10 bits a byte);
// otherwise it names the shortest interval that fits. Empty too when either
// text is refused.
QString intervalTooShort(const QString& interval, const QString& count, int baud);

} // namespace console
