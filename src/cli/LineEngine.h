#pragma once

#include "bus/RequestCore.h"
#include "cli/Loop.h"

class QSerialPort;

namespace cli {

// The request core on an open QSerialPort's descriptor (the port outlives
// the engine), driven by the command line's loop: it reads the line itself
// when the loop finds it readable, and its two timers are the loop's.
class LineEngine : public bus::RequestCore
{
public:
    LineEngine(Loop& loop, QSerialPort& port, int baud);

private:
    void onReadable();
    void takeLine(bool afterRest);
    void restDue();

    int descriptor() const override;
    void armSilence(std::chrono::nanoseconds after) override;
    void stopSilence() override;
    bool silenceArmed() const override;
    void armTimeout(std::chrono::nanoseconds after) override;
    void stopTimeout() override;
    void takeBuffered(std::vector<std::uint8_t>& into) override;
    void writeRest(std::span<const std::uint8_t> rest) override;
    void discardInput() override;
    bool restsBetweenBytes() const override { return true; }
    void rest(std::chrono::nanoseconds span) override;
    void stopResting() override;

    // The open port's, kept: the port stays open while the engine lives, and
    // asking Qt for it on every read and write would cost each poll.
    int m_descriptor;
    Loop::Timer m_silence;
    Loop::Timer m_timeout;
    Loop::Timer m_rest;
    Loop::Reader m_reader;
    bool m_failed = false;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace cli
