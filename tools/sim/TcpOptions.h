#pragma once

#include "SimCommandLine.h"

#include <string>
#include <string_view>

namespace sim {

// The simulator's options for serving over TCP: --tcp HOST:PORT, --framing,
// --allow-remote, --unknown-unit, --max-clients. Fed one option at a time
// while the command line is read, then finished once every option is in.
class TcpOptions
{
public:
    bool takes(std::string_view option) const;
    // --allow-remote takes no value; the others one each.
    bool isFlag(std::string_view option) const;
    // The reason the value is refused, empty when taken.
    std::string apply(std::string_view option, std::string_view value);
    // Puts the settings into `command` when --tcp was given; the reason the
    // options do not go together, empty when they do.
    std::string finish(SimCommand& command) const;

private:
    TcpSettings m_settings;
    bool m_given = false;     // --tcp
    std::string m_firstOther; // the first option other than --tcp
};

std::string tcpUsageText();

} // namespace sim
