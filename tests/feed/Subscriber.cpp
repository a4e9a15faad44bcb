#include "Subscriber.h"

#include <QJsonDocument>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <mosquitto.h>

Subscriber::Subscriber(Options options) : m_options(std::move(options))
{
    mosquitto_lib_init();
    m_mosq = mosquitto_new(m_options.id.empty() ? nullptr : m_options.id.c_str(),
                           m_options.id.empty(), this);
    if (!m_options.user.empty()) {
        mosquitto_username_pw_set(m_mosq, m_options.user.c_str(), m_options.password.c_str());
    }
    if (!m_options.caFile.empty()) {
        mosquitto_tls_set(m_mosq, m_options.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
    mosquitto_connect_callback_set(m_mosq, &Subscriber::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &Subscriber::onSubscribe);
    mosquitto_message_callback_set(m_mosq, &Subscriber::onMessage);
    mosquitto_connect_async(m_mosq, "127.0.0.1", m_options.port, 10);
    mosquitto_loop_start(m_mosq);
}

Subscriber::~Subscriber()
{
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

void Subscriber::onConnect(mosquitto* mosq, void* self, int rc)
{
    if (rc == 0) {
        auto* s = static_cast<Subscriber*>(self);
        mosquitto_subscribe(mosq, nullptr, s->m_options.filter.c_str(), 1);
    }
}

void Subscriber::onSubscribe(mosquitto*, void* self, int, int, const int*)
{
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard lock(s->m_mutex);
    s->m_subscribed = true;
}

void Subscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard lock(s->m_mutex);
    s->m_messages.push_back({message->topic,
                             std::string(static_cast<const char*>(message->payload),
                                         static_cast<std::size_t>(message->payloadlen)),
                             message->retain});
}

bool Subscriber::waitUntilSubscribed(int timeoutMs) const
{
    return QTest::qWaitFor(
        [this] {
            std::lock_guard lock(m_mutex);
            return m_subscribed;
        },
        timeoutMs);
}

std::vector<Subscriber::Message> Subscriber::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::size_t Subscriber::count() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

QJsonObject Subscriber::json(const Message& message)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(message.payload), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << message.topic << " " << message.payload;
    EXPECT_TRUE(document.isObject()) << message.payload;
    return document.object();
}
