#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

// A client of the simulated sensor's TCP port on this machine's loopback
// address, as a network line would connect to a gateway.
class TcpClient
{
public:
    explicit TcpClient(std::uint16_t port); // throws std::runtime_error
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // Returns once `count` bytes are in, the peer has closed, or `timeout`
    // has passed.
    std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds timeout);
    // Reads until the peer closes; false when it has not within `timeout`.
    // What came before the close is added to `bytes`.
    bool closedByPeer(std::chrono::milliseconds timeout,
                      std::vector<std::uint8_t>* bytes = nullptr);

private:
    int m_fd = -1;
};
