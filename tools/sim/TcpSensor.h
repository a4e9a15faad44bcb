#pragma once

#include "ExchangeLog.h"
#include "SensorModel.h"
#include "SensorOptions.h"
#include "TcpEndpoint.h"
#include "TcpSettings.h"
#include "TurnableVane.h"
#include "VaneControl.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// The sensor behind an Ethernet gateway: it listens on a TCP port and answers
// Modbus TCP (the MBAP header, with the transaction id of each request) or
// RTU over TCP (the RTU frame with its CRC, as a gateway in transparent mode
// passes it), with the registers, addresses, faults, delay and vane the
// sensor on a pseudo-terminal has.
//
// Several clients may be connected at once (up to TcpSettings::maxClients),
// as a gateway lets several masters in: a tool that reconnects after a
// broken stream must not find its old connection still holding the only
// place. Their requests are answered one at a time, in the order they come,
// as a gateway puts them one after another on its one serial line; a delayed
// or paced reply holds the others back, as it would there.
//
// Pacing: over RTU over TCP the reply's bytes go out one at a time at the
// line rate (TCP_NODELAY, so one byte a segment), which is what a
// transparent gateway passes on; over Modbus TCP the whole ADU goes out once
// the request and the reply would have crossed the serial line, as a gateway
// can only wrap a reply that is all in. The line rate also gives RTU over
// TCP its silence: bytes of a request followed by 3.5 character times of
// nothing are given up, as the sensor behind the gateway would.
//
// It serves on a thread of its own; every public member may be called from
// any other thread. POSIX sockets.
class TcpSensor
{
public:
    // Throws std::invalid_argument for settings it cannot have (among them an
    // address other than loopback without TcpSettings::allowRemote, and a
    // fault its framing has no place for), std::runtime_error when it cannot
    // listen.
    TcpSensor(const TcpSettings& settings, SensorOptions options = {});
    ~TcpSensor();
    TcpSensor(const TcpSensor&) = delete;
    TcpSensor& operator=(const TcpSensor&) = delete;

    std::uint16_t port() const { return m_socket.port(); }
    // "127.0.0.1:40123"
    const std::string& endpoint() const { return m_socket.endpoint(); }
    Framing framing() const { return m_settings.framing; }
    // Connections open now.
    std::size_t clients() const { return m_clientCount; }

    std::uint8_t address() const;
    std::uint16_t rangeCoefficient() const;
    TurnableVane* vane() const { return m_vane.get(); }

    void setDirection(std::optional<std::uint16_t> tenths);
    void setPacing(bool pace);
    void setReplyDelay(std::chrono::milliseconds delay);
    // Starts counting towards FaultPlan::every afresh.
    void setFault(const FaultPlan& fault);

    // Requests and replies as they went over the stream (ADUs for Modbus
    // TCP, RTU frames for RTU over TCP), and the clients coming and going.
    std::vector<Exchange> log() const { return m_log.entries(); }
    std::vector<Exchange> waitForLog(std::size_t entries, std::chrono::milliseconds timeout) const
    {
        return m_log.waitFor(entries, timeout);
    }
    void clearLog() { m_log.clear(); }
    // Called on the sensor's thread with each entry as it is logged.
    void setListener(std::function<void(const Exchange&)> listener)
    {
        m_log.setListener(std::move(listener));
    }

private:
    struct Client;

    void run();
    void acceptClient();
    // False when the connection is gone.
    bool receive(Client& client, std::span<std::uint8_t> chunk);
    bool receiveAdus(Client& client, std::span<const std::uint8_t> bytes);
    bool receiveRtu(Client& client, std::span<const std::uint8_t> bytes);
    // `heard` as it came on the stream, `request` the RTU frame it carries.
    // False when the connection is gone.
    bool answer(Client& client, std::vector<std::uint8_t> heard,
                std::span<const std::uint8_t> request, std::optional<std::uint16_t> transaction);
    // The moment the last byte went out; nothing when it never did.
    std::optional<std::chrono::steady_clock::time_point>
    send(Client& client, std::span<const std::uint8_t> bytes, bool pace, int rate);
    void close(Client& client, std::string why);
    bool sleepUntil(std::chrono::steady_clock::time_point deadline);
    void record(Exchange::Kind kind, std::vector<std::uint8_t> bytes, std::string note);

    const TcpSettings m_settings;
    ListeningSocket m_socket;
    ExchangeLog m_log;

    mutable std::mutex m_mutex; // guards the options, the model and the fault count
    SensorOptions m_options;
    SensorModel m_model;
    unsigned m_repliesSinceFault = 0;

    // The thread's own.
    std::vector<std::unique_ptr<Client>> m_clients;
    std::minstd_rand m_random;
    std::atomic<std::size_t> m_clientCount{0};

    std::unique_ptr<TurnableVane> m_vane;
    std::unique_ptr<VaneControl> m_vaneControl;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace sim
