#pragma once

#include "verify/VerificationRecord.h"

#include <QByteArray>

namespace verify {

// The record as JSON, indented, UTF-8; its fields are documented in the
// README ("The verification record").
inline constexpr int kRecordFormatVersion = 1;
QByteArray recordJson(const VerificationRecord& record);

} // namespace verify
