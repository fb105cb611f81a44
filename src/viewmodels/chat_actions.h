#pragma once

#include "chat_part.h"

#include <QCoroTask>
#include <QQmlEngine>

class SignalRService;

// What the user does to one message of a chat: edit, delete, pin or unpin,
// forward, react, and jump to it. Commands only call the hub; what they
// change shows up when the server's event comes back. A command the server
// (or the chat, for a locked one) refuses is reported by actionFailed.
class ChatActions : public ChatPart
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatVM")

public:
    ChatActions(ChatVM &chat, ChatState &state, SignalRService &hub);

    // Loads of older pages one jump may make.
    int maxJumpLoads = 20;

    static inline const QString kEditFailed = QStringLiteral("Không sửa được tin nhắn, vui lòng thử lại");
    static inline const QString kDeleteFailed = QStringLiteral("Không xoá được tin nhắn, vui lòng thử lại");
    static inline const QString kPinFailed = QStringLiteral("Không ghim được, vui lòng thử lại");
    static inline const QString kUnpinFailed = QStringLiteral("Không bỏ ghim được, vui lòng thử lại");
    static inline const QString kForwardFailed = QStringLiteral("Không chuyển tiếp được, vui lòng thử lại");

    // Each takes the id of a loaded or pinned message; an unknown id does
    // nothing.
    // A blank text or the same text is refused.
    Q_INVOKABLE void editMessage(const QString &messageId, const QString &newText);
    Q_INVOKABLE void deleteMessage(const QString &messageId);
    // Pins, or unpins a pinned message; a deleted message is refused.
    Q_INVOKABLE void togglePin(const QString &messageId);
    // Sends a copy (text without its reply, or the file announced again) to
    // another conversation; answers with forwarded.
    Q_INVOKABLE void forwardMessage(const QString &messageId, const QString &targetConversationId);
    Q_INVOKABLE void toggleReaction(const QString &messageId, const QString &emoji);
    // Finds a message for a jump, loading up to maxJumpLoads older pages;
    // answers with jumpResolved.
    Q_INVOKABLE void findMessageIndex(const QString &messageId);

    // The same commands for a caller that awaits the outcome and reports it
    // itself (MessageActions): each yields true when the server took it and
    // emits neither actionFailed nor forwarded. They refuse what the
    // invokables refuse.
    QCoro::Task<bool> edit(MessageDto message, QString newText);
    QCoro::Task<bool> remove(MessageDto message);
    QCoro::Task<bool> pin(MessageDto message);
    QCoro::Task<bool> forwardTo(MessageDto message, QString target);

Q_SIGNALS:
    // A command failed; the text is ready for an error toast.
    void actionFailed(const QString &message);
    void forwarded(const QString &targetConversationId);
    // The row of the message in the message list (0 = newest), -1 when it
    // was not found.
    void jumpResolved(const QString &messageId, int row);

private:
    QCoro::Task<> forward(MessageDto message, QString target);
    QCoro::Task<> react(MessageDto message, QString emoji);
    QCoro::Task<> jump(QString messageId);
    // Runs a command and reports a false result with `failure`.
    QCoro::Task<> report(QCoro::Task<bool> command, QString failure);

    SignalRService &m_hub;
};
