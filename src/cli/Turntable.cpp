#include "cli/Turntable.h"

#include "cli/CommandWords.h"
#include "cli/Report.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace cli {

namespace {

// How often the command's end is looked for: a turntable takes seconds.
constexpr std::chrono::milliseconds kCheckEvery{20};

// Why a program did not start, in the window's words (Qt's are English).
std::string startFailure(const QString& program)
{
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        return "在 PATH 中找不到程序 " + program.toStdString();
    }
    const QFileInfo file(path);
    if (!file.exists()) {
        return "程序 " + path.toStdString() + " 不存在";
    }
    if (file.isDir() || !file.isExecutable()) {
        return path.toStdString() + " 不是可执行的程序";
    }
    return "程序未能启动";
}

} // namespace

Turntable::Turntable(Loop& loop, std::vector<std::string> words)
    : m_words(std::move(words)), m_check(loop, [this] { check(); })
{
}

Turntable::~Turntable()
{
    cancel();
}

void Turntable::turn(const std::string& angle, const std::string& direction, Done done)
{
    cancel();
    const std::vector<std::string> words =
        substituteWords(m_words, {{"angle", angle}, {"direction", direction}});
    m_shown = shownCommand(words);
    m_lastLine.clear();
    m_process = std::make_unique<QProcess>();
    // Its output and its messages, in the order it wrote them, go on to
    // standard error: standard output carries the run's lines.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments;
    for (std::size_t i = 1; i < words.size(); ++i) {
        arguments << QString::fromStdString(words[i]);
    }
    m_done = std::move(done);
    // The program itself, its arguments each as one word: no shell reads
    // them, so nothing in an angle or a direction is taken as a command.
    m_process->start(QString::fromStdString(words.front()), arguments, QIODevice::ReadOnly);
    m_check.startEvery(kCheckEvery);
}

void Turntable::cancel()
{
    m_check.stop();
    m_done = nullptr;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    m_process.reset();
}

void Turntable::relayOutput()
{
    const QByteArray output = m_process->readAll();
    if (output.isEmpty()) {
        return;
    }
    say(output.toStdString());
    const QByteArray trimmed = output.trimmed();
    const qsizetype lastBreak = trimmed.lastIndexOf('\n');
    if (!trimmed.isEmpty()) {
        m_lastLine = trimmed.mid(lastBreak + 1).toStdString();
    }
}

void Turntable::check()
{
    if (!m_process) {
        m_check.stop();
        return;
    }
    // Waits for nothing: takes what the command wrote and sees whether it
    // has ended, without Qt's event loop, which the command line need not run.
    const bool ended = m_process->state() == QProcess::NotRunning || m_process->waitForFinished(0);
    relayOutput();
    if (!ended) {
        return;
    }
    m_check.stop();
    std::string why;
    if (m_process->error() == QProcess::FailedToStart) {
        why = "无法运行 " + m_shown + "：" + startFailure(m_process->program());
    } else if (m_process->exitStatus() == QProcess::CrashExit) {
        why = m_shown + " 异常结束";
    } else if (m_process->exitCode() != 0) {
        why = m_shown + " 以 " + std::to_string(m_process->exitCode()) + " 退出";
    }
    if (!why.empty() && !m_lastLine.empty()) {
        why += "（" + m_lastLine + "）";
    }
    Done done = std::move(m_done);
    m_done = nullptr;
    m_process.reset();
    if (done) {
        done(why);
    }
}

} // namespace cli
