#pragma once

#include "models/message_dto.h"

#include <QList>
#include <QMetaType>
#include <QString>

// Small payloads of hub events that are not wire records of their own.

// "MessageDeleted": which message went, in which conversation.
struct MessageDeletedNotice
{
    QString conversationId;
    QString messageId;
    bool operator==(const MessageDeletedNotice &) const = default;
};

// "PinnedMessagesChanged": a conversation's complete pinned list.
struct PinnedMessagesNotice
{
    QString conversationId;
    QList<MessageDto> messages;
};

// "UserTyping" / "UserStoppedTyping": `name` is the typing user's display name.
struct TypingNotice
{
    QString conversationId;
    QString name;
    bool operator==(const TypingNotice &) const = default;
};

// "ConversationLockChanged".
struct LockNotice
{
    QString conversationId;
    bool isLocked = false;
    bool operator==(const LockNotice &) const = default;
};

Q_DECLARE_METATYPE(MessageDeletedNotice)
Q_DECLARE_METATYPE(PinnedMessagesNotice)
Q_DECLARE_METATYPE(TypingNotice)
Q_DECLARE_METATYPE(LockNotice)
