#pragma once

#include <string>

namespace feed {

// Why libmosquitto failed, in the window's language: its result code, with
// the system's error number for MOSQ_ERR_ERRNO.
std::string mosquittoReason(int result, int errorNumber);

// Why a broker refused a connection, from its CONNACK code (MQTT 3.1.1).
std::string refusalReason(int connackCode);

} // namespace feed
