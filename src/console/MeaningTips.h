#pragma once

#include "link/FrameMeaning.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>

class QLineEdit;
class QPlainTextEdit;

namespace console {

// What a frame shown as hex text means, and its CRC, in two lines; empty for
// a blank text or one that is not hex. A reply is read against `request`,
// the request it answers.
QString meaningTip(rtu::Direction direction, const QString& hexText,
                   std::span<const std::uint8_t> request = {});

// Keeps the tooltips of the window's request and reply boxes saying what the
// frame each shows means, whenever its text changes.
class MeaningTips : public QObject
{
    Q_OBJECT

public:
    // `lastRequest` gives the frame the last request sent.
    MeaningTips(QLineEdit& requestBox, QPlainTextEdit& replyBox,
                std::function<std::span<const std::uint8_t>()> lastRequest,
                QObject* parent = nullptr);

    // Puts why the reply shown was refused before its meaning.
    void prefixReplyTip(const QString& why);

private:
    QLineEdit& m_requestBox;
    QPlainTextEdit& m_replyBox;
    std::function<std::span<const std::uint8_t>()> m_lastRequest;
};

} // namespace console
