#pragma once

#include "verify/VerificationRecord.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace verify {

// The record as JSON, indented, UTF-8; its fields are documented in the
// README ("The verification record").
inline constexpr int kRecordFormatVersion = 1;
QByteArray recordJson(const VerificationRecord& record);

// A record read back from its JSON, the steps' figures as written and the
// summary made from them again; the message, in the window's language, when
// the text is no such record or its verdict does not follow from its steps.
std::variant<VerificationRecord, QString> recordFromJson(const QByteArray& json);

} // namespace verify
