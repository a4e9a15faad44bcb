#pragma once

#include "bus/RequestCore.h"
#include "cli/CommandLine.h"
#include "cli/LateReplies.h"
#include "cli/Printer.h"
#include "cli/Report.h"
#include "link/RequestFrame.h"

#include <functional>
#include <string>

namespace cli {

// Everything a command works with while it runs.
struct CommandContext
{
    const Invocation& invocation;
    bus::RequestCore& engine;
    Printer& printer;
    Report& report;
    LateReplies& late;
    // Sees the core's traffic for late replies (and, with -v, shows it):
    // kept here so that setting it again allocates nothing.
    const bus::RequestCore::Tap& lateTap;
    // Ends the program with an exit code; the first call counts.
    std::function<void(int)> finish;

    bus::Request request(const rtu::RequestFrame& frame, int extraRetries = 0) const;
    // A read of `count` registers from register 0 with --function.
    rtu::RequestFrame measurement(int station, int count) const;
    // Tells why and ends with the failure's exit code.
    void fail(const Failure& failure) const;
};

// Why a request failed: by whom ("站号 1"), what came back, after how many
// attempts. Exit 4 for an exception, 3 when the port went away, else 1.
Failure requestFailure(const CommandContext& context, const bus::Result& result,
                       const std::string& who);

// "站号 5".
std::string stationName(int station);

// "异常 02（非法数据地址）".
std::string exceptionText(std::uint8_t code);
std::string exceptionName(std::uint8_t code);

} // namespace cli
