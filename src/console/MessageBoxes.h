#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace console {

// One message box of the window.
struct MessageBoxRequest
{
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    // Shown as the box's detailed text; the designed text stays as it is.
    QString detail;
};

// Shows a box and returns once it is closed. The window's default shows a
// modal box with an OK button; tests put in one of their own.
using MessageSink = std::function<void(const MessageBoxRequest&)>;

// The window's message seam: every message box of the window goes through
// it, one after another or nested in one another, and it knows how many are
// open at the moment.
class MessageBoxes : public QObject
{
    Q_OBJECT

public:
    // `owner` is the window the default boxes are modal to.
    MessageBoxes(MessageSink sink, QWidget* owner);

    // Returns once the box is closed.
    void show(const MessageBoxRequest& request);
    int open() const { return m_open; }

signals:
    // The last box that was open has been closed.
    void allClosed();

private:
    MessageSink m_sink;
    QWidget* m_owner;
    int m_open = 0;
};

} // namespace console
