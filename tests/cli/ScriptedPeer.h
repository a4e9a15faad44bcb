#pragma once

#include "PseudoTerminal.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The far end of a pseudo-terminal that answers every eight-byte request it
// hears with the same bytes, written at once, whatever the request: a peer
// for replies no well-behaved sensor sends. Linked as `linkPath`.
class ScriptedPeer
{
public:
    ScriptedPeer(const std::string& linkPath, std::vector<std::uint8_t> reply)
        : m_reply(std::move(reply))
    {
        m_line.linkAs(linkPath);
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedPeer()
    {
        m_stopping = true;
        m_thread.join();
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // The requests heard so far, in order.
    std::vector<std::vector<std::uint8_t>> requests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void run()
    {
        using namespace std::chrono_literals;
        std::vector<std::uint8_t> held;
        while (!m_stopping) {
            const auto bytes = m_line.read(8 - held.size() % 8, 20ms);
            held.insert(held.end(), bytes.begin(), bytes.end());
            while (held.size() >= 8) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_requests.emplace_back(held.begin(), held.begin() + 8);
                }
                held.erase(held.begin(), held.begin() + 8);
                m_line.write(m_reply);
            }
        }
    }

    PseudoTerminal m_line;
    std::vector<std::uint8_t> m_reply;
    mutable std::mutex m_mutex;
    std::vector<std::vector<std::uint8_t>> m_requests;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
