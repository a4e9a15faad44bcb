/*
 * Parses the typed hexadecimal text into a frame, previews it, and asks the owner to send it. Both
 * the preview and the send button go through readFrame, so they judge the text by the same rules.
 * The dialog sends nothing itself: it emits frameWanted, and the owner reports back through
 * frameSent or frameRefused, which replace the waiting text.
 */
#include "console/SendFrameDialog.h"

#include "link/FrameMeaning.h"
#include "link/HexText.h"
#include "link/TypedFrame.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <span>

namespace console {

namespace {

// A view only: the byte array must outlive the span and stay unmodified while it is in use.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QString hexOf(const QByteArray& bytes)
{
    return QString::fromStdString(rtu::requestText(bytesOf(bytes))).trimmed();
}

} // namespace

SendFrameDialog::SendFrameDialog(Notify notify, QWidget* parent)
    : QDialog(parent), m_notify(std::move(notify))
{
    setObjectName(QStringLiteral("frmSendFrame"));
    setWindowTitle(tr("发送帧"));

    auto* caption = new QLabel(tr("报文(十六进制)"), this);
    txtFrameHex = new QLineEdit(this);
    txtFrameHex->setObjectName(QStringLiteral("txtFrameHex"));
    txtFrameHex->setPlaceholderText(QStringLiteral("01 03 00 00 00 01"));
    txtFrameHex->setAccessibleName(tr("要发送的报文"));
    txtFrameHex->setToolTip(tr("每字节两位十六进制数字，以空格、逗号或连字符分隔，也可连写；"
                               "可带 0x。一帧最多 256 字节（含 CRC）"));
    caption->setBuddy(txtFrameHex);
    chkAddCrc = new QCheckBox(tr("加 CRC"), this);
    chkAddCrc->setObjectName(QStringLiteral("chkAddCrc"));
    chkAddCrc->setChecked(true);
    chkAddCrc->setToolTip(tr("在报文末尾加上两字节 CRC（低字节在前）"));
    lblFramePreview = new QLabel(this);
    lblFramePreview->setObjectName(QStringLiteral("lblFramePreview"));
    lblFramePreview->setWordWrap(true);
    lblFramePreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Problem messages quote what was typed, and automatic format detection could take that for
    // markup.
    lblFramePreview->setTextFormat(Qt::PlainText);
    lblFramePreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSendState = new QLabel(this);
    lblSendState->setObjectName(QStringLiteral("lblSendState"));
    lblSendState->setWordWrap(true);
    lblSendState->setTextFormat(Qt::PlainText);
    cmdSendNow = new QPushButton(tr("发送"), this);
    cmdSendNow->setObjectName(QStringLiteral("cmdSendNow"));
    cmdSendNow->setDefault(true);
    cmdSendNow->setToolTip(tr("线路空闲时发送；应答显示在通讯记录中"));
    cmdCloseSend = new QPushButton(tr("关闭"), this);
    cmdCloseSend->setObjectName(QStringLiteral("cmdCloseSend"));
    // An auto-default button becomes the dialog's default when it has the focus and would take
    // Enter from the send button.
    cmdCloseSend->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(caption, 0, 0);
    layout->addWidget(txtFrameHex, 0, 1);
    layout->addWidget(chkAddCrc, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(lblFramePreview, 1, 1);
    layout->addWidget(lblSendState, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSendNow);
    buttons->addWidget(cmdCloseSend);
    layout->addLayout(buttons, 3, 0, 1, 2);
    // Spare room goes to the preview's column and row, where the wrapped text needs it.
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);
    resize(620, 200);

    connect(txtFrameHex, &QLineEdit::textChanged, this, &SendFrameDialog::showPreview);
    connect(chkAddCrc, &QCheckBox::toggled, this, &SendFrameDialog::showPreview);
    connect(cmdSendNow, &QPushButton::clicked, this, &SendFrameDialog::cmdSendNow_Click);
    connect(cmdCloseSend, &QPushButton::clicked, this, &QDialog::close);
    // Runs last because it reads the text field and check box and writes the label; it fills the
    // preview before the first keystroke.
    showPreview();
}

// Yields either a frame or a problem text. Nothing is cached: each call reads the widgets afresh,
// so the result matches the text and the CRC box at that moment.
SendFrameDialog::Reading SendFrameDialog::readFrame() const
{
    // Full-width digits and blanks, as a Chinese input method types them,
    // read as their plain forms.
    const QString text = txtFrameHex->text().normalized(QString::NormalizationForm_KC);
    const QByteArray utf8 = text.toUtf8();
    const rtu::TypedFrame typed =
        rtu::typedFrame(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                        chkAddCrc->isChecked());
    // Where the text goes wrong, counted in characters from 1.
    const auto place = [&] { return QString::fromUtf8(utf8.left(qsizetype(typed.at))).size(); };
    switch (typed.fault) {
    case rtu::TypedFrame::Fault::None:
        // Copies the bytes, since the parsed frame is local and gone on return.
        return {QByteArray(reinterpret_cast<const char*>(typed.bytes.data()),
                           static_cast<qsizetype>(typed.bytes.size())),
                {}};
    case rtu::TypedFrame::Fault::Empty:
        return {std::nullopt, tr("请输入要发送的报文，如 01 03 00 00 00 01")};
    // The parser's position is a byte offset into the UTF-8 text, and place() turns it into an
    // index into the QString. In plain ASCII, offset 4 stays index 4 and is reported as character
    // 5.
    case rtu::TypedFrame::Fault::NotHex: {
        const qsizetype at = place();
        // An index at the end of the text has no character to quote, so the message speaks of a
        // missing digit. A surrogate pair is quoted as two units, or half a character would show.
        // The quoted text is substituted last, so a typed % is not taken for a placeholder.
        return {std::nullopt, at < text.size()
                                  ? tr("第 %1 个字符“%2”不是十六进制数字")
                                        .arg(at + 1)
                                        .arg(text.mid(at, text.at(at).isHighSurrogate() ? 2 : 1))
                                  : tr("第 %1 个字符处缺少十六进制数字").arg(at + 1)};
    }
    case rtu::TypedFrame::Fault::OddDigits:
        return {std::nullopt, tr("从第 %1 个字符起的数字个数为奇数，分不成字节").arg(place() + 1)};
    case rtu::TypedFrame::Fault::TooLong:
        return {std::nullopt, tr("报文共 %1 字节（含 CRC），一帧最多 %2 字节")
                                  .arg(typed.length)
                                  .arg(rtu::kLongestFrame)};
    }
    return {std::nullopt, {}};
}

// Runs on every change of the text or the CRC box; a problem takes the place of the preview.
void SendFrameDialog::showPreview()
{
    const Reading reading = readFrame();
    if (!reading.frame) {
        lblFramePreview->setText(reading.problem);
        return;
    }
    const rtu::FrameMeaning meaning =
        rtu::describeFrame(rtu::Direction::Request, bytesOf(*reading.frame));
    // The hex and the description go in with one call, so a % sequence in either is not
    // substituted again.
    lblFramePreview->setText(
        tr("将发送 %1 字节：%2\n%3")
            .arg(reading.frame->size())
            .arg(hexOf(*reading.frame), QString::fromStdString(meaning.words)));
}

// Reads the text again instead of relying on the preview. The notify callback must be set, as
// calling an empty std::function throws.
void SendFrameDialog::cmdSendNow_Click()
{
    const Reading reading = readFrame();
    if (!reading.frame) {
        m_notify(tr("报文未发送：%1").arg(reading.problem), QMessageBox::Warning);
        return;
    }
    // Set before the signal, because a directly connected slot may answer with frameSent or
    // frameRefused during the emit, and this line would then overwrite the answer.
    lblSendState->setText(tr("等待线路空闲…"));
    emit frameWanted(*reading.frame);
}

// The time shown is that of this call, to the millisecond, so the owner should call it as the
// frame goes out.
void SendFrameDialog::frameSent(const QByteArray& frame)
{
    lblSendState->setText(
        tr("%1 已发送：%2")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")),
                 hexOf(frame)));
}

void SendFrameDialog::frameRefused(const QString& why)
{
    lblSendState->setText(why);
}

} // namespace console
