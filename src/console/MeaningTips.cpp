/*
 * Turns the hex text of the request and reply boxes into tooltips that explain it. Each text
 * change runs through meaningTip(), which parses the bytes and has the link layer describe them.
 */
#include "console/MeaningTips.h"

#include "link/HexText.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace console {

QString meaningTip(rtu::Direction direction, const QString& hexText,
                   std::span<const std::uint8_t> request)
{
    const auto bytes = rtu::bytesOfText(hexText.toStdString());
    if (!bytes || bytes->empty()) {
        return {};
    }
    const rtu::FrameMeaning meaning = rtu::describeFrame(direction, *bytes, request);
    return QString::fromStdString(meaning.words + "\nCRC " + meaning.crc.text);
}

// Both boxes must outlive this object, which keeps references, and `lastRequest` must hold a
// callable: it is called at each change of the reply.
MeaningTips::MeaningTips(QLineEdit& requestBox, QPlainTextEdit& replyBox,
                         std::function<std::span<const std::uint8_t>()> lastRequest,
                         QObject* parent)
    : QObject(parent), m_requestBox(requestBox), m_replyBox(replyBox),
      m_lastRequest(std::move(lastRequest))
{
    connect(&m_requestBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_requestBox.setToolTip(meaningTip(rtu::Direction::Request, text));
    });
    connect(&m_replyBox, &QPlainTextEdit::textChanged, this, [this] {
        m_replyBox.setToolTip(
            meaningTip(rtu::Direction::Reply, m_replyBox.toPlainText(), m_lastRequest()));
    });
}

// Call it after the reply is in the box, as the next text change replaces the whole tip.
void MeaningTips::prefixReplyTip(const QString& why)
{
    m_replyBox.setToolTip(why + QLatin1Char('\n') + m_replyBox.toolTip());
}

} // namespace console
