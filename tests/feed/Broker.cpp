#include "Broker.h"

#include "ChildProcess.h"

#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Broker::Broker(QString folder, QStringList extraConfig)
    : m_folder(std::move(folder)), m_extra(std::move(extraConfig)), m_port(freePort())
{
}

Broker::~Broker()
{
    stop();
}

bool Broker::available()
{
    return QFileInfo(QStringLiteral(WX_MOSQUITTO)).isExecutable();
}

int Broker::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool Broker::start()
{
    if (m_process) {
        return true;
    }
    const QString config = m_folder + QStringLiteral("/mosquitto.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QStringList lines = {
        QStringLiteral("listener %1 127.0.0.1").arg(m_port),
        QStringLiteral("persistence true"),
        // A subscriber away while the feed sends what it held must find all
        // of it kept: mosquitto keeps 1000 for each by default.
        QStringLiteral("max_queued_messages 0"),
        QStringLiteral("persistence_location %1/").arg(m_folder),
        QStringLiteral("log_dest stderr"),
        QStringLiteral("log_type error"),
        QStringLiteral("log_type warning"),
        QStringLiteral("log_type notice"),
        QStringLiteral("log_type information"),
    };
    if (::geteuid() == 0) {
        // Started by root it would become the user mosquitto, who may not
        // touch the test's folder.
        lines << QStringLiteral("user root");
    }
    if (!m_extra.join(QLatin1Char('\n')).contains(QLatin1String("password_file"))) {
        lines << QStringLiteral("allow_anonymous true");
    }
    lines << m_extra;
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + "\n");
    file.close();
    m_process = std::make_unique<ChildProcess>(
        std::vector<std::string>{WX_MOSQUITTO, "-c", config.toStdString()});
    const bool up = m_process->waitForLine(" running", std::chrono::seconds(20)).has_value();
    m_log += m_process->output();
    if (!up) {
        m_process.reset();
    }
    return up;
}

void Broker::stop()
{
    if (!m_process) {
        return;
    }
    m_process->signal(SIGTERM);
    m_process->finish(std::chrono::seconds(20));
    m_log += m_process->output();
    m_process.reset();
}
