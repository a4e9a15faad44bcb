#pragma once

#include "ChildProcess.h"
#include "TempFolder.h"

#include <memory>
#include <optional>
#include <string>

// A Modbus RTU server that nobody here wrote: Debian's python3-pymodbus
// serving one station on one end of a socat pseudo-terminal pair, the other
// end linked where the tool under test will open it. The tool is then tested
// against a peer other than our own simulated sensor.
//
// The server holds registers 0 to `registers - 1` for functions 03 and 04:
// register 0 is `direction`, register 5 is `coefficient`, every other
// register i holds 100 + i. Reads past the last register are answered with
// the exception "illegal data address"; other stations get no answer.
class PeerServer
{
public:
    struct Options
    {
        int station = 1;
        int baud = 9600;
        int direction = 1800;
        int coefficient = 1000;
        int registers = 24;
    };

    // Why no server can run here (socat or python3-pymodbus missing), or
    // nothing when one can.
    static std::optional<std::string> unavailable();

    // Throws std::runtime_error when the pair or the server does not come up.
    PeerServer(const std::string& toolLink, const Options& options);
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    // What the server printed so far (its errors, when a test fails).
    std::string output() const;

private:
    TempFolder m_folder;
    std::string m_toolLink;
    std::unique_ptr<ChildProcess> m_pair;
    std::unique_ptr<ChildProcess> m_server;
    int m_heldToolEnd = -1;
};
