#pragma once

#include "ExchangeLog.h"
#include "FrameSplitter.h"
#include "PlayedMaster.h"
#include "PseudoTerminal.h"
#include "SensorModel.h"
#include "SensorOptions.h"
#include "TurnableVane.h"
#include "VaneControl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// A sensor at the far end of a pseudo-terminal whose slave side is linked as
// `<folder>/COM<port>`, so the tool finds it like any numbered port. It
// listens and answers on a thread of its own; every public member may be
// called from any other thread.
class SimulatedSensor
{
public:
    // Throws std::invalid_argument for settings the sensor cannot have, and
    // std::runtime_error when no line can be set up.
    SimulatedSensor(const std::filesystem::path& folder, int port, SensorOptions options = {});
    ~SimulatedSensor();
    SimulatedSensor(const SimulatedSensor&) = delete;
    SimulatedSensor& operator=(const SimulatedSensor&) = delete;

    const std::string& linkPath() const { return m_linkPath; }
    // The pty the link points to; empty while the line is down.
    std::string slavePath() const;
    bool lineUp() const;

    std::uint8_t address() const;
    std::uint16_t rangeCoefficient() const;
    // The vane of SensorOptions::vane, which may be turned from any thread;
    // nullptr without one.
    TurnableVane* vane() const { return m_vane.get(); }

    // Empty lets the direction wander again.
    void setDirection(std::optional<std::uint16_t> tenths);
    void setLineRate(int rate);
    void setPacing(bool pace);
    void setReplyDelay(std::chrono::milliseconds delay);
    // Starts counting towards FaultPlan::every afresh.
    void setFault(const FaultPlan& fault);

    std::vector<Exchange> log() const;
    // Waits until the log holds at least `entries` entries or `timeout`
    // passes, and returns it either way.
    std::vector<Exchange> waitForLog(std::size_t entries, std::chrono::milliseconds timeout) const;
    void clearLog();
    // Called on the sensor's thread with each entry as it is logged; must not
    // call dropLine() or restoreLine().
    void setListener(std::function<void(const Exchange&)> listener);

    // The line disappears as when the adapter is pulled: the tool's open port
    // hangs up and the link goes away. The sensor keeps its settings.
    void dropLine();
    // A fresh pty linked at the same path; does nothing while the line is up.
    void restoreLine();

private:
    void start();
    void stop();
    void run();
    void handle(FrameSplitter::Piece piece);
    // One exchange of the master it plays, both frames onto the line.
    void playMaster();
    // The moment the last byte was written; nothing when it never was.
    // `talkedOver` is set when bytes came in while these went out.
    std::optional<std::chrono::steady_clock::time_point>
    send(std::span<const std::uint8_t> bytes, bool pace, int rate,
         std::optional<std::chrono::steady_clock::time_point>& talkedOver);
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);
    void record(Exchange::Kind kind, std::vector<std::uint8_t> bytes,
                std::chrono::steady_clock::time_point at, std::string note);

    std::string m_linkPath;

    mutable std::mutex m_mutex; // guards everything below up to m_listener
    mutable std::condition_variable m_logged;
    SensorOptions m_options;
    SensorModel m_model;
    unsigned m_repliesSinceFault = 0;
    std::deque<Exchange> m_log;
    std::function<void(const Exchange&)> m_listener;

    // Replaced only while the thread is stopped, under m_mutex.
    std::unique_ptr<PseudoTerminal> m_line;
    std::mutex m_control; // one drop or restore at a time
    std::thread m_thread;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::minstd_rand m_random; // the thread's own

    // Made before the thread starts and gone after it stops.
    std::unique_ptr<TurnableVane> m_vane;
    std::unique_ptr<VaneControl> m_vaneControl;
    // The master it plays, if any: made before the thread starts, used on it.
    std::unique_ptr<PlayedMaster> m_master;
};

} // namespace sim
