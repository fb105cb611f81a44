#pragma once

#include "models/message_dto.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <optional>

// What the user left in a conversation's composer: the text and the message
// it answers.
struct Draft
{
    QString text;
    std::optional<MessageDto> replyTo;

    bool isEmpty() const { return text.isEmpty() && !replyTo; }
};

// Unsent composer texts and reply targets, per signed-in user and
// conversation, kept across conversation switches and restarts. Each user has
// a file of their own under `directory`; another user never reads it. Changes
// are kept in memory at once and written a little later, coalesced, on a
// background thread, so typing never waits for the disk. A text longer than
// a message may be (kMaxMessageLength) is neither kept nor read back.
class DraftStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application context; QML reaches it as App.drafts")

public:
    explicit DraftStore(QString directory, QObject *parent = nullptr);
    // Writes what is still pending and waits for it.
    ~DraftStore() override;

    // How long changes gather before they are written.
    int writeDelayMs = 500;

    Draft draft(const QString &userId, const QString &conversationId);
    // An empty draft removes the conversation's entry.
    void setDraft(const QString &userId, const QString &conversationId, const Draft &draft);
    // An explicit logout: the user's drafts are gone, in memory and on disk.
    // (An expired session keeps them.)
    Q_INVOKABLE void forgetUser(const QString &userId);

    // Starts the pending writes now and waits until every write has ended;
    // also done when the application is about to quit.
    void flush();
    // How many file writes have been started (tests check the coalescing).
    int writesStarted() const { return m_writesStarted; }
    QString fileOf(const QString &userId) const;

Q_SIGNALS:
    // The text or the reply target kept for the conversation changed
    // (not for forgetUser: that user's lists are gone with them).
    void draftChanged(const QString &userId, const QString &conversationId);

private:
    QHash<QString, Draft> &loaded(const QString &userId);
    void writePending();

    const QString m_directory;
    QHash<QString, QHash<QString, Draft>> m_users;
    QSet<QString> m_dirty;
    QTimer m_writeTimer;
    // One thread: the writes of one file land in the order they were made.
    QThreadPool m_writer;
    int m_writesStarted = 0;
};
