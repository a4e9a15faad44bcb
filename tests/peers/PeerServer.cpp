/*
 * Sets up a Modbus RTU peer from two child processes: socat, which makes a pseudo-terminal pair,
 * and a Python script that serves one end of it. Each step of the constructor needs the one
 * before: the pair, its two links on disk, a descriptor held on the tool's end, then the script
 * and its "ready" line. The destructor stops the server before the pair, so the script does not
 * lose its line while it runs. Tests ask unavailable() first, since the constructor does not look
 * for the programs itself.
 */
#include "PeerServer.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const char* const kPython = "/usr/bin/python3";

std::string serverScript()
{
    return std::string(WX_PEERS_FOLDER) + "/rtu_server.py";
}

// Polls, because socat makes its links some time after it is started. An error from exists()
// counts as "not there yet": this overload reports it in the code and does not throw.
bool waitForEntry(const std::filesystem::path& path, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ignored;
        if (std::filesystem::exists(path, ignored)) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

} // namespace

std::optional<std::string> PeerServer::unavailable()
{
    if (!onPath("socat")) {
        return "socat is not installed";
    }
    if (::access(kPython, X_OK) != 0) {
        return "no /usr/bin/python3";
    }
    // The imports run in the same interpreter that will run the server. No exit code within the
    // time counts as missing, like a failed import.
    ChildProcess probe({kPython, "-c", "import pymodbus.server, serial_asyncio"});
    const auto code = probe.finish(20s);
    if (!code || *code != 0) {
        return "python3-pymodbus (with python3-serial-asyncio) is not installed: " + probe.output();
    }
    return std::nullopt;
}

PeerServer::PeerServer(const std::string& toolLink, const Options& options) : m_toolLink(toolLink)
{
    const std::string serverEnd = (m_folder.path() / "server").string();
    m_pair = std::make_unique<ChildProcess>(std::vector<std::string>{
        "socat", "pty,raw,echo=0,link=" + serverEnd, "pty,raw,echo=0,link=" + toolLink});
    if (!waitForEntry(serverEnd, 5s) || !waitForEntry(toolLink, 5s)) {
        throw std::runtime_error("socat made no pseudo-terminal pair: " + m_pair->output());
    }
    // socat ends when a side is closed after use; holding the tool's end open
    // here lets the tool close and reopen its port as it would a real one.
    m_heldToolEnd = ::open(toolLink.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    m_server = std::make_unique<ChildProcess>(std::vector<std::string>{
        kPython, serverScript(), serverEnd, "--station", std::to_string(options.station), "--baud",
        std::to_string(options.baud), "--direction", std::to_string(options.direction),
        "--coefficient", std::to_string(options.coefficient), "--registers",
        std::to_string(options.registers)});
    if (!m_server->waitForLine("ready", 20s)) {
        throw std::runtime_error("the pymodbus server did not start: " + m_server->output());
    }
}

PeerServer::~PeerServer()
{
    m_server.reset();
    if (m_heldToolEnd >= 0) {
        ::close(m_heldToolEnd);
    }
    m_pair.reset();
    std::error_code ignored;
    std::filesystem::remove(m_toolLink, ignored);
}

std::string PeerServer::output() const
{
    return m_server ? m_server->output() : std::string();
}
