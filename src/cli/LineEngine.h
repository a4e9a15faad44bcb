#pragma once

#include "bus/RequestCore.h"
#include "cli/Loop.h"

class QSerialPort;

namespace cli {

// The request core on an open QSerialPort's descriptor, driven by the
// command line's loop: it reads the line itself when the loop finds it
// readable, and its two timers are the loop's.
class LineEngine : public bus::RequestCore
{
public:
    LineEngine(Loop& loop, QSerialPort& port, int baud);
    ~LineEngine() override;

private:
    void onReadable();

    int descriptor() const override;
    void armSilence(std::chrono::nanoseconds after) override;
    void stopSilence() override;
    bool silenceArmed() const override;
    void armTimeout(std::chrono::nanoseconds after) override;
    void stopTimeout() override;
    void takeBuffered(std::vector<std::uint8_t>& into) override;
    void writeRest(std::span<const std::uint8_t> rest) override;
    void discardInput() override;

    QSerialPort& m_port;
    Loop::Timer m_silence;
    Loop::Timer m_timeout;
    Loop::Reader m_reader;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace cli
