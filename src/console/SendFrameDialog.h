#pragma once

#include <QByteArray>
#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace console {

// "发送帧": the integrator types a frame in hexadecimal, the CRC appended
// unless "加 CRC" is cleared, and "发送" asks for it to go out (frameWanted).
// Text that is not hex, or a frame longer than 256 bytes, is refused with a
// message and nothing is asked for. What the frame will be, and what it
// means, shows while it is typed; whether it went out shows once it has.
class SendFrameDialog : public QDialog
{
    Q_OBJECT

public:
    using Notify = std::function<void(const QString& text, QMessageBox::Icon icon)>;

    explicit SendFrameDialog(Notify notify, QWidget* parent = nullptr);

    // The frame the text stands for now, or why it cannot be sent.
    struct Reading
    {
        std::optional<QByteArray> frame;
        QString problem;
    };
    Reading readFrame() const;

    void frameSent(const QByteArray& frame);
    void frameRefused(const QString& why);

signals:
    void frameWanted(const QByteArray& frame);

private:
    void cmdSendNow_Click();
    void showPreview();

    Notify m_notify;
    QLineEdit* txtFrameHex = nullptr;
    QCheckBox* chkAddCrc = nullptr;
    QLabel* lblFramePreview = nullptr;
    QLabel* lblSendState = nullptr;
    QPushButton* cmdSendNow = nullptr;
    QPushButton* cmdCloseSend = nullptr;
};

} // namespace console
