#pragma once

#include "console/frmMain.h"
#include "serial/MSComm.h"

#include "PseudoTerminal.h"
#include "support/QtPrinting.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <memory>

// The tests speak of the window by its designed name.
using console::frmMain;

// The real window in a temporary program folder, its message boxes recorded
// instead of shown, and pseudo-terminals standing in for COM ports.
class WindowTest : public ::testing::Test
{
protected:
    void writeCommSet(const QByteArray& content)
    {
        QFile file(QDir(folder.path()).filePath("comm.set"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray commSet() const
    {
        QFile file(QDir(folder.path()).filePath("comm.set"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // A pseudo-terminal linked as COMn in the program folder; the test holds
    // the far end.
    PseudoTerminal& linkPort(int n)
    {
        auto line = std::make_unique<PseudoTerminal>();
        line->linkAs(QDir(folder.path()).filePath(QStringLiteral("COM%1").arg(n)).toStdString());
        return *(lines[n] = std::move(line));
    }

    void openWindow(const QString& programFolder = QString())
    {
        window = std::make_unique<frmMain>(programFolder.isEmpty() ? folder.path() : programFolder,
                                           [this](const frmMain::MessageBoxRequest& box) {
                                               boxes.push_back(box);
                                               if (onBox) {
                                                   onBox(box);
                                               }
                                           });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <typename T> T* control(const char* name) const
    {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QString text(const char* name) const
    {
        QObject* object = window->findChild<QObject*>(QString::fromLatin1(name));
        if (auto* edit = qobject_cast<QLineEdit*>(object)) {
            return edit->text();
        }
        if (auto* label = qobject_cast<QLabel*>(object)) {
            return label->text();
        }
        if (auto* plain = qobject_cast<QPlainTextEdit*>(object)) {
            return plain->toPlainText();
        }
        ADD_FAILURE() << "no text control " << name;
        return {};
    }

    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }

    // Replaces a field's text the way an operator does: select all, type.
    void type(const char* name, const QString& value)
    {
        auto* edit = control<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, value);
    }

    void pick(const char* comboName, int index)
    {
        auto* combo = control<QComboBox>(comboName);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    std::vector<QString> messages() const
    {
        std::vector<QString> texts;
        for (const auto& box : boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }

    QTemporaryDir folder;
    std::map<int, std::unique_ptr<PseudoTerminal>> lines;
    std::vector<frmMain::MessageBoxRequest> boxes;
    std::function<void(const frmMain::MessageBoxRequest&)> onBox;
    std::unique_ptr<frmMain> window;
};

// What arrives at the far end, gathered while the window's events run.
inline std::vector<std::uint8_t> gather(PseudoTerminal& line, std::size_t count, int timeoutMs)
{
    std::vector<std::uint8_t> got;
    (void)QTest::qWaitFor(
        [&] {
            const auto more = line.read(count - got.size(), std::chrono::milliseconds(1));
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= count;
        },
        timeoutMs);
    return got;
}

// Hex text of the first `count` bytes that arrive within two seconds.
inline std::string received(PseudoTerminal& line, std::size_t count)
{
    std::string text;
    for (std::uint8_t byte : gather(line, count, 2000)) {
        static const char digits[] = "0123456789ABCDEF";
        text += digits[byte >> 4];
        text += digits[byte & 15];
        text += ' ';
    }
    return text;
}

// Returns once every call queued on the event loop before it has run: a
// receive event raised before it has been delivered by then.
inline bool runQueuedCalls()
{
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; }, 3000);
}

// Runs the window until a timer of `ms` milliseconds, started now, strikes:
// a timer of the window due no later than that has struck before it, and
// what it would have sent is on the line.
inline void runTimersDueWithin(int ms)
{
    bool struck = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, [&struck] { struck = true; });
    EXPECT_TRUE(QTest::qWaitFor([&struck] { return struck; }, ms + 5000));
}

inline std::vector<std::uint8_t> bytes(const std::string& hexText)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hexText.size(); i += 3) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hexText.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The window on COM4 of its folder, the test answering as the sensor by hand.
class WindowOnLine : public WindowTest
{
protected:
    void SetUp() override
    {
        writeCommSet("4,9600\r\n");
        line = &linkPort(4);
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
    }

    void answer(const std::string& hexText) { line->write(bytes(hexText)); }

    bool waitForText(const char* name, const QString& expected)
    {
        return QTest::qWaitFor([&] { return text(name) == expected; }, 2000);
    }

    PseudoTerminal* line = nullptr;
};
