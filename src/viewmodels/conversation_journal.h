#pragma once

#include "models/conversation_dto.h"
#include "models/message_dto.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The changes the hub or the user made to the conversation list while a
// reload was on its way. The reload's answer may have been made before any
// of them, so they are applied again on top of it; each is applied so that
// an answer which already holds it is not changed twice. An answer to a
// reload that started before the newest one applied is older, and dropped.
class ConversationJournal
{
public:
    struct Change
    {
        enum Kind { Message, MessageDeleted, Lock, Place, Remove, Read };
        Kind kind = Message;
        quint64 number = 0; // in the order they happened
        QString conversationId {};
        std::optional<MessageDto> message {}; // Message
        bool countsUnread = false; // Message: unread for us when it came
        QString messageId {}; // MessageDeleted
        bool locked = false; // Lock
        ConversationPtr record {}; // Place: a copy of the record as it came
    };

    // A reload starts; what identifies it: every change from now on may be
    // missing from its answer.
    quint64 startLoad();
    // Whether a reload is on its way.
    bool isSyncing() const { return !m_loadsInFlight.isEmpty(); }
    // The answer to reload `first` is older than one applied already.
    bool isSuperseded(quint64 first) const { return first < m_appliedLoad; }
    // The answer to reload `first` is the list now (`list`, indexed by
    // `byId`): every change it may lack is applied to both (nothing is
    // published), the open chat's conversation counts nothing unread, and
    // the reload is over.
    void applyAnswer(quint64 first, QList<ConversationPtr> &list, QHash<QString, ConversationPtr> &byId,
        const std::optional<QString> &openId);
    // Reload `first` is over without an answer applied.
    void finishLoad(quint64 first);
    // A change to the list; kept while a reload is on its way.
    void keep(Change change);

private:
    void replay(quint64 first, QList<ConversationPtr> &list, QHash<QString, ConversationPtr> &byId) const;

    // The number the next change gets.
    quint64 m_nextChange = 0;
    // The changes a reload in flight has not seen, oldest first.
    QList<Change> m_changes;
    // For each reload in flight, the first change it has not seen.
    QList<quint64> m_loadsInFlight;
    // The first change not seen by the newest answer applied.
    quint64 m_appliedLoad = 0;
};
