// A FIFO put where a file was, and a guard against a reader that waits on
// it for ever: a test asserting that a FIFO is refused would otherwise hang
// on the code that waits. Linux only, as the tests run there.
#pragma once

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoGuard
{
public:
    // Replaces whatever is at `path` by a FIFO. Should someone still be
    // waiting to open it for reading after `patience` (a wait that only code
    // failing the test makes), the guard opens its writing end so the reader
    // goes on, and records that it had to.
    explicit FifoGuard(const QString &path, std::chrono::seconds patience = std::chrono::seconds(30))
        : m_path(QFile::encodeName(path))
    {
        QFile::remove(path);
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_watch = std::thread([this, patience] { watch(patience); });
    }
    ~FifoGuard()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_watch.joinable())
            m_watch.join();
        ::unlink(m_path.constData());
    }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    bool made() const { return m_made; }
    // A reader blocked on the FIFO had to be let go.
    bool hadToRelease() const { return m_released; }

private:
    void watch(std::chrono::seconds patience)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, patience, [this] { return m_stop; }))
            return;
        // Opening the writing end without waiting succeeds only while a
        // reader has the FIFO open (or is opening it).
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; })) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_released = true;
                ::close(fd);
            }
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_released = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_watch;
};
