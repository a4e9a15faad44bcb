#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The seam between the request core and the line it talks through. The core
// speaks Modbus RTU frames (station, function, data, CRC) and owns no line:
// a serial port, or a TCP stream to a gateway, is one class behind this
// interface, and each owns its descriptor or socket, its loop and its timer.
// A line that carries something else on the wire (Modbus TCP's MBAP header)
// translates: the core sends and receives RTU frames all the same.
namespace bus {

using LineClock = std::chrono::steady_clock;

// What a line tells the one user it serves. Every call comes from the
// line's loop, one at a time, and never from within a call the user made
// into the line.
class LineUser
{
public:
    // `bytes` came in, in the order they came; the line read them at
    // `readAt`. A line that receives whole frames hands each over in one
    // call.
    virtual void bytesArrived(std::span<const std::uint8_t> bytes,
                              LineClock::time_point readAt) = 0;
    // The line is gone (the device was pulled, the peer closed), and why, in
    // the window's language where the system's words allow it. A line that
    // is gone says so again at the next send.
    virtual void lineLost(const std::string& why) = 0;
    // The moment asked for with Line::wakeAt has come; `now` is at or after
    // it. Every byte the line had received by then has been handed over
    // first, so the user judges the silence on everything that came.
    virtual void wake(LineClock::time_point now) = 0;

protected:
    ~LineUser() = default;
};

class Line
{
public:
    virtual ~Line() = default;

    // The user the line reports to; null to report to nobody.
    virtual void setUser(LineUser* user) = 0;

    // Sends one frame whole; returns when it was handed to the system. A
    // failure is reported through lineLost, from the loop.
    virtual LineClock::time_point send(std::span<const std::uint8_t> frame) = 0;

    // One wake at a time: asking again moves it, cancelWake drops it.
    virtual void wakeAt(LineClock::time_point at) = 0;
    virtual void cancelWake() = 0;

    // The reply in flight cannot be complete before `bytes` more bytes have
    // come; 0 when no reply is awaited. A hint: a serial line may wait for
    // that many before it reports (VMIN), or leave the line alone for their
    // wire time, instead of waking for every byte of a slow reply. It never
    // holds bytes back past a wake.
    virtual void expectBytes(std::size_t bytes) = 0;

    // Drops whatever is still on its way in: the rest of the reply of an
    // attempt given up, before the next attempt goes out.
    virtual void discardInput() = 0;

    // The rate whose character time the silence between frames is counted
    // in: the serial line's, or for a gateway's TCP stream the rate of the
    // serial line behind it. 0 for a line that hands over whole frames (the
    // request's wire time then counts as nothing too).
    virtual int characterRate() const = 0;
};

} // namespace bus
