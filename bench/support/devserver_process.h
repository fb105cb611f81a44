#pragma once

// The reference server with its demo data as a process of its own, for the
// benchmarks that start the real app against it. Stopped when it goes out of
// scope.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace bench {

class DevServerProcess
{
public:
    // Starts `binary` on a free loopback port; url() is empty (and a message
    // printed) when it did not say where it listens within 10 s.
    explicit DevServerProcess(const QString &binary)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(binary,
            {QStringLiteral("--demo"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"), QStringLiteral("0")});
        while (m_url.isEmpty() && m_process.waitForReadyRead(10'000)) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("listening ")))
                    m_url = line.mid(10);
            }
        }
        if (m_url.isEmpty())
            std::fprintf(stderr, "vesk-devserver did not start\n");
    }
    ~DevServerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    DevServerProcess(const DevServerProcess &) = delete;
    DevServerProcess &operator=(const DevServerProcess &) = delete;

    const QString &url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

} // namespace bench
