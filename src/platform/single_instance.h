#pragma once

#include <QCoroTask>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>

// One running instance per key. The first process to claim a key holds a lock
// file and listens on a local socket that only the same user can reach (on
// Linux inside the user's private runtime directory). A later process with the
// same key hands its argument list to the first one and is told to end.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary, // this process holds the key
        HandedOver, // another process holds the key and received our arguments
        Unreachable, // another process holds the key but could not be reached
    };

    explicit SingleInstance(QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the key or hands `arguments` to its holder.
    QCoro::Task<Role> claim(QStringList arguments);

    // Where the channel lives: a socket path on Unix, a pipe name on Windows.
    QString serverName() const { return m_serverName; }

    // How long a later process keeps trying to reach the holder.
    std::chrono::milliseconds handOverTimeout {5000};

    // The largest argument list accepted from another process, in bytes.
    static constexpr qint64 kMaxMessageBytes = 256 * 1024;

    // Turns a key into a name safe for a file or pipe: letters, digits, '_',
    // '-' and '.' stay; everything else is percent-encoded.
    static QString safeName(const QString &key);

Q_SIGNALS:
    // A later process started with these arguments (already filtered by it).
    void secondInstanceStarted(const QStringList &arguments);

private:
    bool listen();
    void acceptConnection();
    QCoro::Task<bool> handOver(QStringList arguments);

    QString m_key;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
