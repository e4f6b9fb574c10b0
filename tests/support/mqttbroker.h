#pragma once
// A real mosquitto broker for the MQTT tests on a free 127.0.0.1 port, and a subscriber that
// collects what arrives. The broker may require a log-in (a password file made with
// mosquitto_passwd) and listen with TLS; the password file can be extended and reloaded (SIGHUP)
// while the broker runs, which lets a test have its subscriber in place before the publisher is let
// in.

#include "support/childprocess.h"
#include "support/freeport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <csignal>
#include <mosquitto.h>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tarvex::test {

struct TMqttUser {
    QString Name;
    QString Password;
};

class TMqttTestBroker {
public:
    // Anonymous clients are let in when no user is given.
    explicit TMqttTestBroker(std::vector<TMqttUser> users = {}) : m_users(std::move(users))
    {
        m_port = FreeLocalPort();
    }
    ~TMqttTestBroker() { m_process.Kill(); }

    int Port() const { return m_port; }

    // Starts (again, on the same port); waits until it listens.
    void Start()
    {
        WritePasswords();
        QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the broker's configuration");
        QByteArray text = "listener " + QByteArray::number(m_port) + " 127.0.0.1\n" +
                          "log_dest stderr\nlog_type error\nlog_type warning\nlog_type "
                          "notice\nlog_type information\n";
        if (!m_certificateFile.isEmpty())
            text +=
                "certfile " + m_certificateFile.toUtf8() + "\nkeyfile " + m_keyFile.toUtf8() + "\n";
        // Run by root, mosquitto would become user "mosquitto", who cannot read the test's
        // folder: it stays who runs the test.
        if (const passwd* me = ::getpwuid(::getuid()))
            text += QByteArray("user ") + me->pw_name + "\n";
        if (m_users.empty())
            text += "allow_anonymous true\n";
        else
            text += "allow_anonymous false\npassword_file " +
                    m_dir.filePath(QStringLiteral("passwords")).toUtf8() + "\n";
        config.write(text);
        config.close();
        // Its log goes to the error output, which is not buffered; the shell joins it to the
        // output that the test reads, and becomes the broker (exec), so Kill ends the broker.
        if (!m_process.Start(QStringLiteral("/bin/sh"),
                             {QStringLiteral("-c"),
                              QStringLiteral("exec /usr/sbin/mosquitto -c \"$0\" 2>&1"),
                              config.fileName()}))
            throw std::runtime_error("mosquitto could not be started");
        // mosquitto says it runs once its listeners are open.
        for (;;) {
            const QByteArray line = m_process.ReadLine(QDeadlineTimer(20000));
            if (line.isEmpty())
                throw std::runtime_error("mosquitto did not start");
            if (line.contains(" running"))
                break;
        }
    }

    // Listens with TLS from the next start, showing the certificate (and its key).
    void SetTls(const QString& certificateFile, const QString& keyFile)
    {
        m_certificateFile = certificateFile;
        m_keyFile = keyFile;
    }

    // The users of the next start.
    void SetUsers(std::vector<TMqttUser> users) { m_users = std::move(users); }

    // Ends the broker at once, as a crash would.
    void Kill() { m_process.Kill(); }

    // Adds a user and has the running broker read its password file again.
    void AddUser(const TMqttUser& user)
    {
        m_users.push_back(user);
        WritePasswords();
        m_process.Signal(SIGHUP);
        // The reload is logged; the output is read so that the pipe never fills.
        m_process.TakeOutput();
    }

private:
    void WritePasswords()
    {
        if (m_users.empty())
            return;
        const QString path = m_dir.filePath(QStringLiteral("passwords"));
        QFile::remove(path);
        QFile(path).open(QIODevice::WriteOnly);
        for (const TMqttUser& user : m_users) {
            TChildProcess passwd;
            if (!passwd.Start(QStringLiteral("/usr/bin/mosquitto_passwd"),
                              {QStringLiteral("-b"), path, user.Name, user.Password}) ||
                !passwd.WaitForFinished(QDeadlineTimer(20000)) || passwd.ExitCode() != 0)
                throw std::runtime_error("mosquitto_passwd failed");
        }
    }

    std::vector<TMqttUser> m_users;
    QString m_certificateFile;
    QString m_keyFile;
    QTemporaryDir m_dir;
    int m_port = 0;
    TChildProcess m_process;
};

struct TMqttReceived {
    QByteArray Topic;
    QByteArray Payload;
    bool Retained = false;
};

// Subscribes to a topic filter at QoS 1 and keeps what arrives, on libmosquitto's own thread.
class TMqttTestSubscriber {
public:
    // Over TLS when the authority that signed the broker's certificate is given.
    TMqttTestSubscriber(int port, const QByteArray& filter, const TMqttUser& user = {},
                        const QString& caFile = {})
    {
        mosquitto_lib_init();
        m_client = mosquitto_new(nullptr, true, this);
        if (!caFile.isEmpty())
            mosquitto_tls_set(m_client, caFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr,
                              nullptr);
        if (!user.Name.isEmpty())
            mosquitto_username_pw_set(m_client, user.Name.toUtf8().constData(),
                                      user.Password.toUtf8().constData());
        mosquitto_connect_callback_set(m_client, [](mosquitto* client, void* self, int rc) {
            auto* me = static_cast<TMqttTestSubscriber*>(self);
            if (rc == 0)
                mosquitto_subscribe(client, nullptr, me->m_filter.constData(), 1);
        });
        mosquitto_subscribe_callback_set(m_client,
                                         [](mosquitto*, void* self, int, int, const int*) {
                                             auto* me = static_cast<TMqttTestSubscriber*>(self);
                                             std::lock_guard lock(me->m_lock);
                                             me->m_subscribed = true;
                                             me->m_changed.notify_all();
                                         });
        mosquitto_message_callback_set(
            m_client, [](mosquitto*, void* self, const mosquitto_message* message) {
                auto* me = static_cast<TMqttTestSubscriber*>(self);
                std::lock_guard lock(me->m_lock);
                me->m_received.push_back(
                    {QByteArray(message->topic),
                     QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
                     message->retain});
                me->m_changed.notify_all();
            });
        m_filter = filter;
        if (mosquitto_connect(m_client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
            throw std::runtime_error("the test subscriber cannot connect");
        mosquitto_loop_start(m_client);
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_subscribed; }))
            throw std::runtime_error("the test subscriber was not subscribed");
    }
    ~TMqttTestSubscriber()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, true);
        mosquitto_destroy(m_client);
    }

    // Waits until at least count messages arrived (or the time is up); what arrived.
    std::vector<TMqttReceived> WaitFor(size_t count, int timeoutMs = 20000)
    {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_received.size() >= count; });
        return m_received;
    }
    // Waits until a message with the payload arrived on the topic.
    bool WaitForPayload(const QByteArray& topic, const QByteArray& payload, int timeoutMs = 20000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const TMqttReceived& message : m_received)
                if (message.Topic == topic && message.Payload == payload)
                    return true;
            return false;
        });
    }

private:
    mosquitto* m_client = nullptr;
    QByteArray m_filter;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_subscribed = false;
    std::vector<TMqttReceived> m_received;
};

} // namespace tarvex::test
