#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#if !defined(Q_OS_WIN)
#include <QLocalServer>
#include <QLockFile>
#endif

// One running instance per key. The first process to claim a key holds a lock
// and listens on a channel that only the same user can reach: on Linux a lock
// file and a local socket inside the user's private runtime directory, on
// Windows a mutex and a named pipe that carry the user's SID (the Win32 core
// does that work). A later process with the same key hands its argument list
// to the first one and is told to end.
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

    // Turns a key into a name safe for a file or pipe: letters, digits, '_',
    // '-' and '.' stay; everything else is percent-encoded.
    static QString safeName(const QString &key);

    // The argument list as the hand-over message carries it, and back.
    static std::vector<std::u16string> toMessage(const QStringList &arguments);
    static QStringList fromMessage(const std::vector<std::u16string> &arguments);

    // Tells the person who started a later launch that the running instance
    // did not answer, where they will see it: a message box on Windows, whose
    // GUI programs have no console, standard error elsewhere.
    static void tellUnreachable();

Q_SIGNALS:
    // A later process started with these arguments (already filtered by it).
    void secondInstanceStarted(const QStringList &arguments);

private:
    static QString channelName(const QString &key);

    QString m_key;
    QString m_serverName;
#if defined(Q_OS_WIN)
    struct WinChannel;
    void serve();
    std::shared_ptr<WinChannel> m_win;
#else
    bool listen();
    void acceptConnection();
    QCoro::Task<bool> handOver(QStringList arguments);

    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
#endif
};
