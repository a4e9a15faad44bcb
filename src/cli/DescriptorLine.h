#pragma once

#include "cli/Loop.h"

#ifdef WX_CLI_PLAIN_LOOP

#include "bus/Line.h"

#include <optional>
#include <vector>

class QSerialPort;

namespace cli {

// The serial line on an open port's POSIX descriptor, read by the command
// line's own loop when it finds the descriptor readable; its timers are the
// loop's. Where the core says the reply in flight still needs N bytes, right
// after a part of it came, it leaves the line alone for their wire time and
// then reads them at once, instead of waking for every byte of a slow
// reply. The port outlives the line.
class DescriptorLine final : public bus::Line
{
public:
    DescriptorLine(Loop& loop, QSerialPort& port, int baud);

    void setUser(bus::LineUser* user) override { m_user = user; }
    bus::LineClock::time_point send(std::span<const std::uint8_t> frame) override;
    void wakeAt(bus::LineClock::time_point at) override;
    void cancelWake() override;
    void expectBytes(std::size_t bytes) override;
    void discardInput() override;
    int characterRate() const override { return m_baud; }
    // The port has been set to `baud`: the line's times follow it.
    void setBaud(int baud);

private:
    void wakeDue();
    void restOver();
    // Reads everything there is and hands it over. `mayBeEmpty`: nothing
    // may simply have come, where a readable line with nothing to read has
    // hung up. False when the line turned out lost.
    bool takeLine(bool mayBeEmpty);
    // The line is not read again; the loss is the user's to hear.
    void lose(int error);
    void reportLoss();
    void stopResting();
    // Sets the wake timer for the wake asked for, unless a rest that ends
    // first will look at the line before it (and set it then).
    void placeWake();

    // The open port's, kept: the port stays open while the line lives, and
    // asking Qt for it on every read and write would cost each poll.
    int m_descriptor;
    int m_baud;
    std::int64_t m_characterNs;
    bus::LineUser* m_user = nullptr;
    // The user's wake. A time-out restarted at every poll and rarely
    // reached: its kernel timer is left alone where it can be.
    Loop::Timer m_wake;
    Loop::Timer m_rest;
    // A loss found while sending is reported from the loop.
    Loop::Timer m_lossReport;
    Loop::Reader m_reader;
    bool m_failed = false;
    int m_failure = 0; // the errno that lost it
    bool m_handingOver = false;
    bool m_wakeWanted = false;
    bus::LineClock::time_point m_wakeAt;
    // What the wake timer was last set for, while it stands.
    std::optional<bus::LineClock::time_point> m_wakeSetFor;
    // Counts the wakes asked for and dropped, so that a strike knows whether
    // it is still the one asked for after handing bytes over.
    std::uint64_t m_wakeAsked = 0;
    bus::LineClock::time_point m_restEnd;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace cli

#endif
