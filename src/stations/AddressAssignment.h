#pragma once

#include "link/RequestFrame.h"
#include "stations/AssignmentLog.h"
#include "stations/AssignmentRange.h"
#include "stations/Exchange.h"

#include <bitset>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace stations {

// Gives a batch of new sensors their addresses, one sensor on the line at a
// time. Like the polling round it never touches the line: the caller asks
// what to send and when (`upcoming`), takes it when that moment comes
// (`begin`), sends it through the request core with the time-out given, and
// tells the assignment how it ended (`settle`); the assignment then says
// what to show (`prompt`) and logs each sensor whose turn ended.
//
// For each sensor:
//  1. the address query (FA 25), repeated until a sensor answers cleanly
//     with the factory address. A damaged answer is what two sensors
//     answering at once look like: "线上有多个传感器？", nothing changed. A
//     sensor with another address is not taken either;
//  2. a read at the next address, which must stay unanswered: a sensor
//     already there would share its address with the new one;
//  3. the address change (06 to register 0x0B00) from the factory address
//     to the next one. An exception ends the sensor's turn; an echo that is
//     lost or damaged does not, since the change may have been made;
//  4. a read at the new address, up to three times, which must be answered;
//  5. the log row, "已分配 3 号，请接下一台", and back to 1 for the next
//     sensor, until the last address has been given.
// The next sensor has appeared when the address query, after it has gone
// unanswered once (the previous sensor unplugged), is answered with the
// factory address. Without that silence an answer with the factory address
// is taken only when the sensor before went to another address: the
// previous one still answers with its new address, so a factory address
// can only be a new sensor. After a failed turn, or when the factory
// address is itself one of those given, only the silence tells.
class AddressAssignment
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    struct Timing
    {
        std::chrono::milliseconds timeout{200}; // address query and reads
        // A sensor may store its new address before it echoes the change.
        std::chrono::milliseconds changeTimeout{500};
        // Between address queries while waiting for a sensor, and between
        // reads at the new address.
        std::chrono::milliseconds pause{200};
        int confirmReads = 3;
    };

    enum class Step
    {
        AddressQuery,
        CheckNext, // a read at the next address, which must go unanswered
        Change,
        Confirm, // a read at the new address, which must be answered
    };

    struct Ask
    {
        Step step = Step::AddressQuery;
        rtu::RequestFrame frame{};
        std::chrono::milliseconds timeout{0};
        TimePoint notBefore;
    };

    enum class Tone
    {
        Waiting,  // for a sensor
        Working,  // an address is being changed
        Assigned, // the last sensor's turn ended well; waiting for the next
        Refused,  // nothing was changed, and why
        Failed,   // the last sensor's turn ended without its new address confirmed
        Finished, // every address has been given
    };

    struct Prompt
    {
        Tone tone = Tone::Waiting;
        std::string text;   // one line, in UTF-8
        std::string detail; // what to do about it, or empty
    };

    // A sensor's turn that a settle ended, with its row in the log.
    enum class Progress
    {
        None,
        Assigned,
        Failed,
    };

    AddressAssignment(const AssignmentRange& range, TimePoint start, Timing timing);
    AddressAssignment(const AssignmentRange& range, TimePoint start)
        : AddressAssignment(range, start, Timing{})
    {
    }

    // What to send next and when; nothing while a request is in flight or
    // once every address has been given.
    std::optional<Ask> upcoming() const;
    // Takes it when `now` has reached it; it is then in flight until settled.
    std::optional<Ask> begin(TimePoint now);
    // How the request in flight ended; `wallNow` stamps a log row.
    Progress settle(const Exchange& exchange, TimePoint now, WallTime wallNow);
    // Forgets the request in flight (the line was lost): it is asked again.
    void cancel() { m_inFlight = false; }

    // Goes into the log row of the sensor whose turn ends next, then is
    // cleared: type or scan it any time before the sensor's turn ends.
    void setSerialNumber(std::string serialNumber) { m_serialNumber = std::move(serialNumber); }
    const std::string& serialNumber() const { return m_serialNumber; }

    const Prompt& prompt() const { return m_prompt; }
    const std::vector<AssignmentRecord>& log() const { return m_log; }
    const AssignmentRange& range() const { return m_range; }
    bool finished() const { return m_phase == Phase::Finished; }
    // The address the next sensor gets.
    int nextAddress() const { return m_next; }

private:
    enum class Phase
    {
        Waiting,
        CheckNext,
        Change,
        Confirm,
        Finished,
    };

    void onWaitingAnswer(const Exchange& exchange, TimePoint now);
    Progress endTurn(bool assigned, std::string result, WallTime wallNow);
    void waitAfter(TimePoint now);
    bool given(int address) const;

    AssignmentRange m_range;
    Timing m_timing;
    Phase m_phase = Phase::Waiting;
    bool m_inFlight = false;
    TimePoint m_notBefore;
    int m_next = 0;
    int m_old = 0; // the address of the sensor whose turn it is
    // The sensor of the turn before is still there while the query is
    // answered with this address; only a silence says it has gone when
    // m_untilSilence holds.
    std::optional<int> m_stillThere;
    bool m_untilSilence = false;
    int m_confirmsLeft = 0;
    std::bitset<256> m_given;
    std::string m_serialNumber;
    Prompt m_prompt;
    std::vector<AssignmentRecord> m_log;
};

} // namespace stations
