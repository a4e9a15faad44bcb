#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace console {

// Lets the tool close a box it showed once what the box told of is over (a
// lost line is back), as if its OK had been pressed.
class ToolClose : public QObject
{
    Q_OBJECT

public:
    // The tool has closed the box.
    bool done() const { return m_done; }

signals:
    // Close the box now.
    void closing();

private:
    friend class MessageBoxes;
    void close();

    bool m_done = false;
};

// One message box of the window.
struct MessageBoxRequest
{
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    // Shown as the box's detailed text; the designed text stays as it is.
    QString detail;
    // Set while a box that closes by itself when the line is back is shown:
    // a sink closes its box at closing(). Empty on every other box.
    QPointer<ToolClose> toolClose;
};

// Shows a box and returns once it is closed. The window's default shows a
// modal box with an OK button; tests put in one of their own.
using MessageSink = std::function<void(const MessageBoxRequest&)>;

// The window's message seam: every message box of the window goes through
// it, one after another or nested in one another. A box that tells of a lost
// line can be shown until the line is back: the tool closes it then, so that
// nothing waits for the operator's click once the line works again.
class MessageBoxes : public QObject
{
    Q_OBJECT

public:
    // `owner` is the window the default boxes are modal to.
    MessageBoxes(MessageSink sink, QWidget* owner);

    // Each returns once the box is closed.
    void show(const MessageBoxRequest& request);
    void showUntilLineBack(MessageBoxRequest request);

    int open() const { return m_open; }
    int lineBoxesOpen() const { return static_cast<int>(m_lineBoxes.size()); }
    // Closes every box shown until the line is back.
    void closeLineBoxes();

signals:
    // The last box shown until the line is back has been closed, and the
    // handler that showed it goes on.
    void lineBoxesClosed();

private:
    MessageSink m_sink;
    QWidget* m_owner;
    int m_open = 0;
    std::vector<ToolClose*> m_lineBoxes;
};

} // namespace console
