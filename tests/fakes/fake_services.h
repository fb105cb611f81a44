#pragma once

#include "services/api_service.h"
#include "services/signalr_service.h"
#include "session.h"

#include <QCoroSignal>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>

// A switch that lets a scripted answer wait until the test releases it, so a
// test can act while a request is still in flight.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool isOpen = false;
    void open()
    {
        isOpen = true;
        Q_EMIT opened();
    }
    QCoro::Task<> wait()
    {
        if (!isOpen)
            co_await qCoro(this, &Gate::opened);
    }
Q_SIGNALS:
    void opened();
};

// REST operations answered by the test: each operation calls its handler,
// or answers empty when none is set. Calls are counted by name.
class FakeApi : public ApiService
{
public:
    explicit FakeApi(AppSession &session);

    std::function<QCoro::Task<QList<ConversationPtr>>()> conversations;
    std::function<QCoro::Task<QList<MessageDto>>(QString id, std::optional<QDateTime> before)> messages;
    std::function<QCoro::Task<QList<MessageDto>>(QString id)> pinned;
    std::function<QCoro::Task<>(QString id)> hide;
    std::function<QCoro::Task<QString>(QString type, QString code)> join;
    std::function<QCoro::Task<QList<DepartmentGroup>>()> contacts;
    std::function<QCoro::Task<QSet<QString>>()> onlineIds;
    std::function<QCoro::Task<AttachmentDto>(QString id, UploadSource source, SendProgress progress)> upload;
    std::function<QCoro::Task<std::optional<QString>>(UploadSource source)> avatar;

    QHash<QString, int> calls;

    QCoro::Task<QList<ConversationPtr>> getConversations() override;
    QCoro::Task<QList<MessageDto>> getMessages(
        QString conversationId, std::optional<QDateTime> before, int beforeExtraMicros) override;
    QCoro::Task<QList<MessageDto>> getPinnedMessages(QString conversationId) override;
    QCoro::Task<> hideConversation(QString conversationId) override;
    QCoro::Task<QString> joinSourceConversation(QString sourceType, QString sourceCode) override;
    QCoro::Task<QList<DepartmentGroup>> getContacts() override;
    QCoro::Task<QSet<QString>> getOnlineUserIds() override;
    QCoro::Task<AttachmentDto> uploadFile(
        QString conversationId, UploadSource source, SendProgress onSendProgress) override;
    QCoro::Task<std::optional<QString>> uploadAvatar(UploadSource file) override;
};

// The hub as the state objects see it: `connected` decides whether calls go
// out; every call that goes out is recorded as "Method arg1 arg2 ..." and
// answered with `result` (or `conversation` for the two that return one).
// Events are raised by emitting the service's signals directly.
class FakeHub : public SignalRService
{
public:
    explicit FakeHub(AppSession &session);

    bool connected = true;
    bool result = true;
    std::optional<ConversationDto> conversation;
    QStringList sent;
    // When set, every call waits for it before answering.
    Gate *gate = nullptr;

    void setConnected(bool value);
    bool isConnected() const override { return connected; }

    QCoro::Task<bool> sendMessage(SendMessageRequest request) override;
    QCoro::Task<bool> notifyFileUploaded(QString conversationId, AttachmentDto attachment) override;
    QCoro::Task<bool> editMessage(EditMessageRequest request) override;
    QCoro::Task<bool> deleteMessage(QString messageId, QString conversationId) override;
    QCoro::Task<bool> pinMessage(QString messageId, QString conversationId) override;
    QCoro::Task<bool> unpinMessage(QString messageId, QString conversationId) override;
    QCoro::Task<> toggleReaction(ToggleReactionRequest request) override;
    QCoro::Task<> startTyping(QString conversationId) override;
    QCoro::Task<> stopTyping(QString conversationId) override;
    QCoro::Task<> markRead(QString conversationId) override;
    QCoro::Task<std::optional<ConversationDto>> openDirectConversation(QString otherUserId) override;
    QCoro::Task<std::optional<ConversationDto>> createGroup(
        QString groupName, QStringList memberIds) override;
    QCoro::Task<bool> addMemberToGroup(QString conversationId, QString userId) override;
    QCoro::Task<bool> removeMemberFromGroup(QString conversationId, QString userId) override;
    QCoro::Task<bool> setGroupAdmin(QString conversationId, QString userId) override;
    QCoro::Task<bool> leaveGroup(QString conversationId) override;
    QCoro::Task<bool> renameGroup(QString conversationId, QString newName) override;

private:
    QCoro::Task<bool> record(QString call);
};
