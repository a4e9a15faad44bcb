#pragma once

#include "SimulatedSensor.h"
#include "link/HexText.h"

#include <string>
#include <vector>

// The requests a simulated sensor acted on, in order, as the window shows a
// request: "01 03 00 00 00 01 84 0A ".
inline std::vector<std::string> requestsActedOn(const sim::SimulatedSensor& sensor)
{
    std::vector<std::string> seen;
    for (const auto& entry : sensor.log()) {
        if (entry.kind == sim::Exchange::Kind::Request) {
            seen.push_back(rtu::requestText(entry.bytes));
        }
    }
    return seen;
}
