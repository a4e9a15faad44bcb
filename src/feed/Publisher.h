#pragma once

#include "feed/BrokerAddress.h"
#include "readings/ReadingsLog.h"
#include "store/TenMinuteMean.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace feed {

struct FeedOptions
{
    BrokerAddress address;
    // A user given apart from the address wins over the address's own.
    std::string user;
    // The password is the first line of this file (as mosquitto_passwd and
    // mosquitto_pub users keep theirs): it never goes through the process's
    // arguments, a log or a report.
    std::string passwordFile;
    // For mqtts: the certificate authority to trust; the system's when empty.
    std::string caFile;
    // Messages held while the broker is away, oldest dropped first.
    std::size_t holdLimit = 100'000;
    // The pause before a new attempt doubles from the first to the longest.
    std::chrono::milliseconds firstPause{500};
    std::chrono::milliseconds longestPause{8000};
    // The feed's beat: readings go out together this often, and the broker's
    // acknowledgements of a batch are read together, not once a message.
    std::chrono::milliseconds batchEvery{1000};
    int keepAliveSeconds = 10;
    // How long closing waits for the broker to acknowledge what is held,
    // while it is connected.
    std::chrono::milliseconds closeWait{3000};
};

// What a feed tells its caller, once for each change, in the window's
// language. A password is never in the text.
struct FeedReport
{
    enum class Kind
    {
        Connected,   // reached the broker (again)
        Unreachable, // no connection could be made; trying again
        Lost,        // an open connection went; trying again
        Refused,     // the broker refused the user or password; trying again
        Dropping,    // the hold is full: the oldest messages go
    };
    Kind kind;
    std::string text;
};

struct FeedCounts
{
    std::uint64_t published = 0;    // readings and means given to publish()
    std::uint64_t acknowledged = 0; // messages the broker took (QoS 1)
    std::uint64_t dropped = 0;      // readings and means lost to a full hold
    std::size_t held = 0;           // readings and means not yet acknowledged
    bool connected = false;
};

// Publishes every reading and every closed 10-minute mean to a broker as
// JSON, QoS 1 (see FeedMessages.h for the topics), with libmosquitto.
//
// libmosquitto is driven by a thread of the feed's own and by no other: it
// connects (the name lookup blocks), reconnects with a growing pause, keeps
// the connection alive, and once a beat (`batchEvery`) hands the queued
// messages over and reads the broker's acknowledgements of the last batch
// together. The caller's thread only queues under a lock: the window's Qt
// loop and the command line's epoll loop use it alike, neither waits for the
// network, and a reading costs no wake of any thread but the beat's.
//
// While the broker is away messages are held up to `holdLimit`, oldest
// dropped first and counted, and sent when it is back; the newest reading of
// each station goes to TOPIC/<station>/latest retained. Reports are handed
// to the caller's thread by deliver(): call it at least once a second, or
// when the wake hook (called from the feed's thread) says there is news.
class Publisher
{
public:
    // Empty, with `error` set in the window's language, when the password
    // file or the CA file cannot be read. The connection is made in the
    // background: its troubles come as reports.
    static std::unique_ptr<Publisher> start(FeedOptions options, std::string& error);
    // Waits up to `closeWait` for what is held, while connected, then
    // disconnects.
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void publish(const readings::Reading& reading);
    void publish(const store::TenMinuteMean& mean);

    // Runs the report handler for what happened since the last call.
    void deliver();
    void setReportHandler(std::function<void(const FeedReport&)> handler);
    void setWake(std::function<void()> wake);

    FeedCounts counts() const;
    // Waits until the broker has acknowledged everything given so far;
    // false when `timeout` passed first.
    bool flush(std::chrono::milliseconds timeout);

private:
    class Client;
    explicit Publisher(std::unique_ptr<Client> client);

    std::unique_ptr<Client> m_client;
    std::function<void(const FeedReport&)> m_onReport;
};

} // namespace feed
