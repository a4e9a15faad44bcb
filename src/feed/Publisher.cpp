#include "feed/Publisher.h"

#include "feed/FeedMessages.h"
#include "feed/MqttReason.h"
#include "util/SystemReason.h"

#include <mosquitto.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <pthread.h>
#endif

namespace feed {

namespace {

// Messages handed to libmosquitto and not yet acknowledged, at most: it
// sends them again itself after a reconnect. The rest wait in the feed's
// own hold, which drops the oldest when full.
constexpr std::size_t kWindow = 100;

void initialiseLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

using Item = std::variant<readings::Reading, store::TenMinuteMean>;

} // namespace

class Publisher::Client
{
public:
    Client(FeedOptions options, std::string password)
        : m_options(std::move(options)), m_password(std::move(password))
    {
    }

    ~Client()
    {
        stop();
        if (m_mosq) {
            mosquitto_destroy(m_mosq);
        }
    }

    // Sets the client up, then starts its thread, which alone calls
    // libmosquitto from there on.
    bool init(std::string& error)
    {
        initialiseLibraryOnce();
        m_mosq = mosquitto_new(nullptr, true, this);
        if (!m_mosq) {
            error = "无法建立 MQTT 客户端（" + util::systemReason(errno) + "）";
            return false;
        }
        mosquitto_int_option(m_mosq, MOSQ_OPT_SEND_MAXIMUM, static_cast<int>(kWindow));
        const std::string& user = m_options.user.empty() ? m_options.address.user : m_options.user;
        if (!user.empty() || !m_options.passwordFile.empty()) {
            mosquitto_username_pw_set(m_mosq, user.empty() ? nullptr : user.c_str(),
                                      m_options.passwordFile.empty() ? nullptr
                                                                     : m_password.c_str());
        }
        if (m_options.address.tls) {
            if (m_options.caFile.empty()) {
                mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            } else if (mosquitto_tls_set(m_mosq, m_options.caFile.c_str(), nullptr, nullptr,
                                         nullptr, nullptr) != MOSQ_ERR_SUCCESS) {
                error = "无法读取 CA 证书文件 " + m_options.caFile;
                return false;
            }
        }
        mosquitto_connect_callback_set(m_mosq, &Client::onConnect);
        mosquitto_disconnect_callback_set(m_mosq, &Client::onDisconnect);
        mosquitto_publish_callback_set(m_mosq, &Client::onPublish);
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_wake = nullptr;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The caller's side: queued under the lock, nothing more. The feed's
    // thread hands the queue over on its next beat.
    void publish(const Item& item)
    {
        std::lock_guard lock(m_mutex);
        ++m_counts.published;
        makeRoom();
        m_queue.push_back(item);
        if (const auto* reading = std::get_if<readings::Reading>(&item)) {
            if (!m_latest[reading->station]) {
                m_latestStations.push_back(reading->station);
            }
            m_latest[reading->station] = *reading;
        }
    }

    std::vector<FeedReport> deliver()
    {
        std::lock_guard lock(m_mutex);
        m_wakeDue = false;
        return std::exchange(m_reports, {});
    }

    FeedCounts counts() const
    {
        std::lock_guard lock(m_mutex);
        FeedCounts counts = m_counts;
        counts.held = m_queue.size() + m_handed.size();
        counts.connected = m_connected;
        return counts;
    }

    std::chrono::milliseconds closeWait() const { return m_options.closeWait; }

    bool connected() const
    {
        std::lock_guard lock(m_mutex);
        return m_connected;
    }

    // The feed's thread works without waiting for its beat meanwhile.
    bool flush(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        ++m_flushing;
        m_changed.notify_all();
        const bool done = m_changed.wait_for(lock, timeout, [this] { return drained(); });
        --m_flushing;
        return done;
    }

    void setWake(std::function<void()> wake)
    {
        std::lock_guard lock(m_mutex);
        m_wake = std::move(wake);
    }

private:
    // What libmosquitto's callbacks saw. They run on the feed's thread only,
    // inside its calls to libmosquitto, and run() reads them right after.
    struct Events
    {
        std::optional<int> connack;
        bool disconnected = false;
        int disconnectResult = MOSQ_ERR_SUCCESS;
        int disconnectErrno = 0;
        std::vector<int> acknowledged;
    };

    static void onConnect(mosquitto*, void* self, int connack)
    {
        static_cast<Client*>(self)->m_events.connack = connack;
    }

    static void onDisconnect(mosquitto*, void* self, int result)
    {
        auto* client = static_cast<Client*>(self);
        client->m_events.disconnectErrno = errno;
        client->m_events.disconnected = true;
        client->m_events.disconnectResult = result;
    }

    static void onPublish(mosquitto*, void* self, int mid)
    {
        static_cast<Client*>(self)->m_events.acknowledged.push_back(mid);
    }

    bool drained() const { return m_queue.empty() && m_handed.empty() && m_latestStations.empty(); }

    std::string holdText() const
    {
        return "其间消息暂存（最多 " + std::to_string(m_options.holdLimit) + " 条）";
    }

    // Under the lock.
    void report(FeedReport::Kind kind, std::string text)
    {
        m_reports.push_back({kind, std::move(text)});
        m_wakeDue = true;
    }

    // Under the lock: the oldest held reading or mean goes to make room for
    // one more.
    void makeRoom()
    {
        while (!m_queue.empty() && m_queue.size() + m_handed.size() >= m_options.holdLimit) {
            m_queue.pop_front();
            ++m_counts.dropped;
            if (!m_dropReported) {
                m_dropReported = true;
                report(FeedReport::Kind::Dropping, "MQTT 暂存已满（" +
                                                       std::to_string(m_options.holdLimit) +
                                                       " 条），最早的消息被丢弃");
            }
        }
    }

    // Under the lock, on the feed's thread: the caller's wake hook, to be
    // called once the lock is let go, when there is news for it.
    std::function<void()> wakeToCall()
    {
        if (!m_wakeDue) {
            return nullptr;
        }
        m_wakeDue = false;
        return m_wake;
    }

    // Under the lock, on the feed's thread, while connected: hands held
    // messages to libmosquitto up to the window, then the newest reading of
    // each station, retained.
    void handOver()
    {
        const std::string& root = m_options.address.topic;
        while (!m_queue.empty() && m_handed.size() < kWindow) {
            const Item& item = m_queue.front();
            std::string topic;
            std::string payload;
            if (const auto* reading = std::get_if<readings::Reading>(&item)) {
                topic = readingsTopic(root, reading->station);
                payload = readingPayload(*reading);
            } else {
                const auto& mean = std::get<store::TenMinuteMean>(item);
                topic = meansTopic(root, mean.station);
                payload = meanPayload(mean);
            }
            if (!send(topic, payload, false)) {
                return;
            }
            m_queue.pop_front();
        }
        while (m_queue.empty() && !m_latestStations.empty() && m_handed.size() < kWindow) {
            const std::uint8_t station = m_latestStations.back();
            if (!send(latestTopic(root, station), readingPayload(*m_latest[station]), true)) {
                return;
            }
            m_latest[station].reset();
            m_latestStations.pop_back();
        }
    }

    bool send(const std::string& topic, const std::string& payload, bool retain)
    {
        int mid = 0;
        const int result =
            mosquitto_publish(m_mosq, &mid, topic.c_str(), static_cast<int>(payload.size()),
                              payload.data(), 1, retain);
        if (result != MOSQ_ERR_SUCCESS) {
            // The connection went since the last look: it stays held.
            m_connected = false;
            return false;
        }
        m_handed.insert(mid);
        return true;
    }

    // Whether the thread should follow the network as it happens rather than
    // on its beat: while connecting, flushing, or sending a backlog larger
    // than the window.
    bool busy() const
    {
        std::lock_guard lock(m_mutex);
        return !m_connected || m_flushing > 0 || m_queue.size() + m_handed.size() > kWindow;
    }

    // Waits for the next beat; true when stopping.
    bool waitForBeat()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, m_options.batchEvery,
                           [this] { return m_stopping || m_flushing > 0; });
        return m_stopping;
    }

    void run()
    {
#ifndef _WIN32
        // A write to a connection the broker closed raises SIGPIPE in the
        // thread that writes, and TLS writes without MSG_NOSIGNAL: blocked
        // here, the write fails with EPIPE and the feed reconnects.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
#endif
        const BrokerAddress& address = m_options.address;
        auto pause = m_options.firstPause;
        bool first = true;
        while (!stopping()) {
            m_events = {};
            errno = 0;
            int result = first ? mosquitto_connect_async(m_mosq, address.host.c_str(), address.port,
                                                         m_options.keepAliveSeconds)
                               : mosquitto_reconnect_async(m_mosq);
            int error = errno;
            if (first && result == MOSQ_ERR_INVAL) {
                failed(FeedReport::Kind::Unreachable, "MQTT 服务器地址无效");
                return;
            }
            first = false;
            bool accepted = false;
            while (result == MOSQ_ERR_SUCCESS) {
                if (stopping()) {
                    mosquitto_disconnect(m_mosq);
                    mosquitto_loop(m_mosq, 100, 1);
                    return;
                }
                // Steadily, one look at the network a beat: the broker's
                // acknowledgements of a batch are read together, not each
                // as it comes.
                if (busy()) {
                    result = mosquitto_loop(m_mosq, 100, 1);
                } else if (!waitForBeat()) {
                    result = mosquitto_loop(m_mosq, 0, 1);
                }
                error = errno;
                accepted = take(accepted) || accepted;
            }
            take(accepted);
            if (stopping()) {
                return;
            }
            if (m_events.disconnected && m_events.disconnectResult != MOSQ_ERR_SUCCESS) {
                result = m_events.disconnectResult;
                error = m_events.disconnectErrno;
            }
            if (m_refused) {
                m_refused = false;
            } else if (accepted) {
                failed(FeedReport::Kind::Lost,
                       "与 MQTT 服务器 " + address.where() + " 的连接断开：" +
                           mosquittoReason(result, error) + "。正在重连，" + holdText());
            } else {
                failed(FeedReport::Kind::Unreachable, "无法连接 MQTT 服务器 " + address.where() +
                                                          "：" + mosquittoReason(result, error) +
                                                          "。每隔几秒重试一次，" + holdText());
            }
            if (accepted) {
                pause = m_options.firstPause;
            }
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, pause, [this] { return m_stopping; });
            pause = std::min(pause * 2, m_options.longestPause);
        }
    }

    bool stopping() const
    {
        std::lock_guard lock(m_mutex);
        return m_stopping;
    }

    // Takes in what the callbacks saw and hands the queue over; true once
    // the broker has accepted the connection.
    bool take(bool accepted)
    {
        std::unique_lock lock(m_mutex);
        for (int mid : m_events.acknowledged) {
            if (m_handed.erase(mid) > 0) {
                ++m_counts.acknowledged;
            }
        }
        m_events.acknowledged.clear();
        if (m_events.connack) {
            const int connack = *m_events.connack;
            m_events.connack.reset();
            if (connack == 0) {
                accepted = true;
                m_connected = true;
                m_outageReported = false;
                m_dropReported = false;
                report(FeedReport::Kind::Connected,
                       "已连接 MQTT 服务器 " + m_options.address.where());
            } else {
                m_refused = true;
                if (!m_outageReported) {
                    m_outageReported = true;
                    report(FeedReport::Kind::Refused, "MQTT 服务器 " + m_options.address.where() +
                                                          " 拒绝连接：" + refusalReason(connack));
                }
            }
        }
        if (m_events.disconnected) {
            m_connected = false;
        }
        if (m_connected) {
            handOver();
        }
        if (drained()) {
            m_changed.notify_all();
        }
        const auto wake = wakeToCall();
        lock.unlock();
        if (wake) {
            wake();
        }
        return accepted;
    }

    // A failed attempt or a lost connection, said once until the next
    // connection.
    void failed(FeedReport::Kind kind, std::string text)
    {
        std::unique_lock lock(m_mutex);
        m_connected = false;
        if (!m_outageReported) {
            m_outageReported = true;
            report(kind, std::move(text));
        }
        const auto wake = wakeToCall();
        lock.unlock();
        if (wake) {
            wake();
        }
    }

    const FeedOptions m_options;
    const std::string m_password;
    mosquitto* m_mosq = nullptr; // the feed's thread's alone, once it runs
    std::thread m_thread;
    Events m_events;        // the feed's thread's own
    bool m_refused = false; // the feed's thread's own

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    std::array<std::optional<readings::Reading>, 256> m_latest;
    std::vector<std::uint8_t> m_latestStations;
    std::unordered_set<int> m_handed; // message ids libmosquitto holds
    FeedCounts m_counts;
    bool m_connected = false;
    bool m_stopping = false;
    int m_flushing = 0;
    bool m_outageReported = false;
    bool m_dropReported = false;
    bool m_wakeDue = false;
    std::vector<FeedReport> m_reports;
    std::function<void()> m_wake;
};

Publisher::Publisher(std::unique_ptr<Client> client) : m_client(std::move(client)) {}

std::unique_ptr<Publisher> Publisher::start(FeedOptions options, std::string& error)
{
    error.clear();
    std::string password;
    if (!options.passwordFile.empty()) {
        // The path is UTF-8, which Windows' narrow paths are not.
        errno = 0;
        std::ifstream file(std::filesystem::path(std::u8string(options.passwordFile.begin(),
                                                               options.passwordFile.end())),
                           std::ios::binary);
        if (!file) {
            error = "无法读取口令文件 " + options.passwordFile + "：" +
                    util::systemReason(errno != 0 ? errno : ENOENT);
            return nullptr;
        }
        std::getline(file, password);
        if (!password.empty() && password.back() == '\r') {
            password.pop_back();
        }
    }
    auto client = std::make_unique<Client>(std::move(options), std::move(password));
    if (!client->init(error)) {
        return nullptr;
    }
    return std::unique_ptr<Publisher>(new Publisher(std::move(client)));
}

Publisher::~Publisher()
{
    if (m_client->connected()) {
        m_client->flush(m_client->closeWait());
    }
}

void Publisher::publish(const readings::Reading& reading)
{
    m_client->publish(reading);
}

void Publisher::publish(const store::TenMinuteMean& mean)
{
    m_client->publish(mean);
}

void Publisher::deliver()
{
    for (const FeedReport& report : m_client->deliver()) {
        if (m_onReport) {
            m_onReport(report);
        }
    }
}

void Publisher::setReportHandler(std::function<void(const FeedReport&)> handler)
{
    m_onReport = std::move(handler);
}

void Publisher::setWake(std::function<void()> wake)
{
    m_client->setWake(std::move(wake));
}

FeedCounts Publisher::counts() const
{
    return m_client->counts();
}

bool Publisher::flush(std::chrono::milliseconds timeout)
{
    return m_client->flush(timeout);
}

} // namespace feed
