#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class ChildProcess;

// A mosquitto broker of the test's own, listening on a free port of the
// loopback address only, with its configuration, password file and
// persistence in a folder the test owns. Stopped again (by its PID) when it
// goes.
class Broker
{
public:
    // `folder` holds the broker's files; `extraConfig` is added to its
    // configuration (a password file, a TLS listener).
    explicit Broker(QString folder, QStringList extraConfig = {});
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Starts it and waits until it listens, on the same port each time.
    bool start();
    // SIGTERM and waits: it saves what it keeps (sessions, retained
    // messages) first.
    void stop();
    bool running() const { return m_process != nullptr; }

    int port() const { return m_port; }
    const std::string& log() const { return m_log; }

    // A free TCP port on 127.0.0.1 at the moment it is asked.
    static int freePort();
    static bool available();

private:
    QString m_folder;
    QStringList m_extra;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
    std::string m_log;
};
