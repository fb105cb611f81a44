#pragma once

// The reference server on a thread of its own in the benchmark's process, so
// it answers while the client works, as a real server would: the demo
// organisation plus what the benchmark seeds into its store.

#include "dev_server.h"
#include "store.h"

#include <QStringList>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <pthread.h>

namespace bench {

class ServerThread : public QThread
{
public:
    // `seed` runs on the server's thread once it listens, before any client
    // can reach it.
    explicit ServerThread(std::function<void(devserver::Store &)> seed)
        : m_seed(std::move(seed))
    { }
    ~ServerThread() override
    {
        quit();
        wait();
    }

    // Starts the thread and waits until the server listens. Empty on failure.
    QString startAndWait()
    {
        start();
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_done; });
        return m_baseUrl;
    }
    // The CPU time the server's thread has used so far, in milliseconds.
    double cpuMs() const
    {
        timespec ts {};
        clock_gettime(m_clock, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }

protected:
    void run() override
    {
        pthread_getcpuclockid(pthread_self(), &m_clock);
        devserver::DevServerOptions options;
        options.port = 0;
        options.demo = true;
        options.passwordIterations = 1000;
        devserver::DevServer server(options);
        QString error;
        if (server.start(&error) != 0) {
            if (m_seed)
                m_seed(server.store());
            m_baseUrl = server.baseUrl();
        } else {
            std::fprintf(stderr, "the reference server did not start: %s\n", qPrintable(error));
        }
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ready.notify_all();
        if (!m_baseUrl.isEmpty())
            exec();
    }

private:
    std::function<void(devserver::Store &)> m_seed;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_done = false;
    QString m_baseUrl;
    clockid_t m_clock {};
};

// A group of the demo account with Bình and Chi, `messages` messages long:
// the three take turns, every ninth answers the one before it, one message
// every 20 minutes from `startMs`, texts taken in turn from `texts` from
// `firstText` on; all read by the demo account. Gives the group's id and its
// newest message's id. The caller opens and ends the store's batch.
inline std::pair<qint64, qint64> seedDemoGroup(devserver::Store &store, const QString &name, qint64 startMs,
    int messages, const QStringList &texts, int firstText = 0)
{
    const qint64 demo = store.userByUsername(QStringLiteral("demo"))->id;
    const qint64 binh = store.userByUsername(QStringLiteral("binh.tran"))->id;
    const qint64 chi = store.userByUsername(QStringLiteral("chi.le"))->id;
    devserver::ConversationRow row;
    row.type = devserver::ConversationKind::Group;
    row.name = name;
    row.createdMs = startMs;
    const qint64 id = store.createConversation(row);
    store.addMember(id, demo, true);
    store.addMember(id, binh, false);
    store.addMember(id, chi, false);
    qint64 newest = 0;
    for (int i = 0; i < messages; ++i) {
        devserver::MessageRow message;
        message.conversationId = id;
        message.senderId = (i % 3 == 0) ? demo : (i % 3 == 1 ? binh : chi);
        message.content = texts[(i + firstText) % texts.size()];
        message.sentMs = startMs + qint64(i) * 20 * 60'000;
        message.replyToId = (i % 9 == 8) ? newest : 0;
        newest = store.insertMessage(message);
    }
    store.markRead(id, demo);
    return {id, newest};
}

} // namespace bench
