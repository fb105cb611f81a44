#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QThreadPool>

// The conversations whose notifications a signed-in user turned off, kept
// across restarts like the drafts: one file per user under `directory`,
// another user never reads it, and an explicit logout forgets it. A change is
// kept in memory at once and written on a background thread (a click, so no
// coalescing is needed).
class MuteStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application context")

public:
    explicit MuteStore(QString directory, QObject *parent = nullptr);
    // Waits for the writes still on their way.
    ~MuteStore() override;

    bool isMuted(const QString &userId, const QString &conversationId) const;
    void setMuted(const QString &userId, const QString &conversationId, bool muted);
    // An explicit logout: the user's choices are gone, in memory and on disk.
    void forgetUser(const QString &userId);

    // Waits until every write started has ended.
    void flush() { m_writer.waitForDone(); }
    QString fileOf(const QString &userId) const;

Q_SIGNALS:
    void mutedChanged(const QString &userId, const QString &conversationId);

private:
    const QSet<QString> &loaded(const QString &userId) const;

    const QString m_directory;
    // Read once per user, when first asked.
    mutable QHash<QString, QSet<QString>> m_users;
    // One thread: the writes of one file land in the order they were made.
    QThreadPool m_writer;
};
