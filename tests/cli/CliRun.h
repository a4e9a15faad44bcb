/*
 * Runs the program as a child process, waits for it to end and returns its exit code and both
 * output streams for the tests to check.
 */
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// What one run of the real wx7140d program did.
struct CliRun
{
    // Stays -1 when the program did not start, ran out of time or crashed.
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error

    std::vector<std::string> lines() const
    {
        std::vector<std::string> rows;
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            rows.push_back(out.substr(start, end - start));
        }
        return rows;
    }
};

inline QStringList toArgs(const std::vector<std::string>& args)
{
    QStringList list;
    for (const auto& arg : args) {
        list << QString::fromStdString(arg);
    }
    return list;
}

// Runs wx7140d (or `program`) to its end.
inline CliRun runCli(const std::vector<std::string>& args, int timeoutMs = 60000,
                     const QString& program = QStringLiteral(WX_CLI_PROGRAM))
{
    QProcess process;
    process.start(program, toArgs(args));
    CliRun run;
    // The second wait is tried only after a successful start.
    if (!process.waitForStarted(10000) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        run.err = "did not finish: " + process.readAllStandardError().toStdString();
        return run;
    }
    // After a crash exitCode() means nothing, so -1 stands in for it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}
