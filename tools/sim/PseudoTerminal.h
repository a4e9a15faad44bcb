#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A pseudo-terminal pair standing in for a serial cable: the tool opens the
// slave side like any tty, and whoever holds this object talks on the master
// side. The slave stays open here too, so the master never sees a hang-up
// while the tool has the port closed.
class PseudoTerminal
{
public:
    PseudoTerminal(); // throws std::runtime_error when no pair can be had
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int masterFd() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }

    // Makes `linkPath` a symbolic link to the slave (replacing an old link);
    // the link is removed again with this object.
    void linkAs(const std::string& linkPath);
    const std::string& linkPath() const { return m_linkPath; }

    // The other side of the line disappears, as when a USB adapter is pulled.
    void closeMaster();

    // The line rate the slave side is currently set to (0 if unknown).
    int lineRate() const;
    // Whether `rate` is one lineRate() can report.
    static bool isLineRate(int rate);

    void write(std::span<const std::uint8_t> bytes);
    // Reads what arrives within `timeout`, returning early once `atLeast`
    // bytes are in.
    std::vector<std::uint8_t> read(std::size_t atLeast, std::chrono::milliseconds timeout);

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_linkPath;
};
