/*
 * Turns the signals of a SignalRService into text lines appended to one list in arrival order, so
 * that whole event sequences compare as a QStringList. The constructor makes the connections, and
 * from then on the list grows until a test clears it. Emissions from before construction are not
 * recorded. The id of the newest received message is kept apart, because its line leaves the id
 * out.
 */
#pragma once

#include "services/signalr_service.h"

#include <QObject>
#include <QStringList>

// Every stream of a SignalRService as one line of text per emission, in
// order, with the ids the server chose, so a test can compare whole rounds.
class ServiceRecorder : public QObject
{
public:
    explicit ServiceRecorder(SignalRService &service)
    {
        using namespace Qt::Literals::StringLiterals;
        // The four values go into one arg call, so a percent sign in the content is not taken for
        // a placeholder. A type 0 message "hi" from user 2 in conversation 5 reads "5 2 0 hi".
        const auto message = [](const MessageDto &m) {
            return u"%1 %2 %3 %4"_s.arg(
                m.conversationId, m.senderId, QString::number(int(m.type)), m.content);
        };
        // A conversation without a member list gives members=-1, which keeps it apart from an
        // empty list, members=0.
        const auto conversation = [](const ConversationDto &c) {
            return u"%1 %2 members=%3"_s.arg(
                c.id, c.name, QString::number(c.members ? c.members->size() : -1));
        };
        // With this as the context object, Qt drops the connections when the recorder is
        // destroyed, so the service may outlive it.
        connect(&service, &SignalRService::onConnectionChanged, this,
            [this](bool up) { lines << (up ? u"connected"_s : u"disconnected"_s); });
        connect(&service, &SignalRService::onReconnected, this, [this] { lines << u"reconnected"_s; });
        connect(&service, &SignalRService::onMessageReceived, this, [this, message](const MessageDto &m) {
            lastMessageId = m.id;
            lines << u"received "_s + message(m);
        });
        connect(&service, &SignalRService::onMessageEdited, this, [this, message](const MessageDto &m) {
            // The suffix depends on the flag in the message itself, so an edit event that arrives
            // without the flag shows up as a difference.
            lines << u"edited "_s + message(m) + (m.isEdited ? u" (edited)"_s : u""_s);
        });
        connect(&service, &SignalRService::onMessageDeleted, this, [this](const MessageDeletedNotice &n) {
            lines << u"deleted %1 %2"_s.arg(n.conversationId, n.messageId);
        });
        connect(
            &service, &SignalRService::onPinnedMessagesChanged, this, [this](const PinnedMessagesNotice &n) {
                // The ids keep the order of the notice; when no pins are left the line ends in
                // "[]".
                QStringList ids;
                for (const MessageDto &m : n.messages)
                    ids << m.id;
                lines << u"pinned %1 [%2]"_s.arg(n.conversationId, ids.join(u','));
            });
        connect(&service, &SignalRService::onUserTyping, this,
            [this](const TypingNotice &n) { lines << u"typing %1 %2"_s.arg(n.conversationId, n.name); });
        connect(&service, &SignalRService::onUserStoppedTyping, this, [this](const TypingNotice &n) {
            lines << u"stopped typing %1 %2"_s.arg(n.conversationId, n.name);
        });
        connect(&service, &SignalRService::onConversationCreated, this,
            [this, conversation](const ConversationDto &c) { lines << u"created "_s + conversation(c); });
        connect(&service, &SignalRService::onAddedToConversation, this,
            [this, conversation](const ConversationDto &c) { lines << u"added "_s + conversation(c); });
        connect(&service, &SignalRService::onRemovedFromConversation, this,
            [this](const QString &id) { lines << u"removed "_s + id; });
        connect(&service, &SignalRService::onConversationLockChanged, this, [this](const LockNotice &n) {
            lines << u"lock %1 %2"_s.arg(n.conversationId, n.isLocked ? u"locked"_s : u"unlocked"_s);
        });
        connect(&service, &SignalRService::onReactionUpdated, this, [this](const ReactionDto &r) {
            // A first reaction ends in "previous=" with nothing after it; a removal adds "
            // removed".
            lines << u"reaction %1 %2 %3 %4 previous=%5%6"_s.arg(r.messageId, r.conversationId, r.userId,
                r.emoji, r.previousEmoji, r.isRemove ? u" removed"_s : u""_s);
        });
        connect(&service, &SignalRService::onUserOnline, this,
            [this](const QString &id) { lines << u"online "_s + id; });
        connect(&service, &SignalRService::onUserOffline, this,
            [this](const QString &id) { lines << u"offline "_s + id; });
    }

    QStringList lines;
    // The id of the last message received, for steps that act on it.
    QString lastMessageId;
};
