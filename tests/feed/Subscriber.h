#pragma once

#include <QJsonObject>

#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

// A client of the test's own on libmosquitto's own thread, subscribed at QoS 1
// to a topic filter on the test's broker, that keeps every message it gets.
// With a session kept (a fixed id, no clean start) the broker holds its
// messages while it is away, and it comes back by itself after a broker
// restart.
class Subscriber
{
public:
    struct Message
    {
        std::string topic;
        std::string payload;
        bool retained = false;
    };

    struct Options
    {
        int port = 0;
        std::string filter;
        std::string id; // empty: a clean session of a random id
        std::string user;
        std::string password;
        std::string caFile; // TLS when set
    };

    explicit Subscriber(Options options);
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    bool waitUntilSubscribed(int timeoutMs = 10000) const;
    std::vector<Message> messages() const;
    std::size_t count() const;

    // The payload parsed as JSON; an empty object (and a test failure) when
    // it does not parse.
    static QJsonObject json(const Message& message);

private:
    static void onConnect(mosquitto* mosq, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int, int, const int*);
    static void onMessage(mosquitto*, void* self, const struct mosquitto_message* message);

    Options m_options;
    mosquitto* m_mosq = nullptr;
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
    bool m_subscribed = false;
};
