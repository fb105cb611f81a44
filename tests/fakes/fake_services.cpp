/*
 * Stands in for the REST service and the hub so that tests can script answers and check what was
 * called. On the REST side an operation raises its counter, then hands over to the test's handler
 * or gives an empty answer. On the hub side the operations turn their arguments into one line of
 * text and pass it to record(), which checks the connection, logs the line, waits at the gate if
 * there is one and yields the shared result.
 */
#include "fake_services.h"

using namespace Qt::Literals::StringLiterals;

FakeApi::FakeApi(AppSession &session)
    : ApiService(session, QUrl(u"http://127.0.0.1:9/"_s))
{ }

QCoro::Task<QList<ConversationPtr>> FakeApi::getConversations()
{
    // Counted before the handler is looked up, so a call with no handler counts too. QCoro tasks
    // start at once, so the count rises even before the caller awaits.
    ++calls[u"getConversations"_s];
    if (!conversations)
        co_return {};
    // An exception thrown by the handler passes through to the awaiting caller, which lets a test
    // script a failure.
    co_return co_await conversations();
}

// The unnamed third argument is not handed to the handler, so a test sees only the id and
// `before`.
QCoro::Task<QList<MessageDto>> FakeApi::getMessages(
    QString conversationId, std::optional<QDateTime> before, int)
{
    ++calls[u"getMessages"_s];
    if (!messages)
        co_return {};
    co_return co_await messages(conversationId, before);
}

QCoro::Task<QList<MessageDto>> FakeApi::getPinnedMessages(QString conversationId)
{
    ++calls[u"getPinnedMessages"_s];
    if (!pinned)
        co_return {};
    co_return co_await pinned(conversationId);
}

QCoro::Task<> FakeApi::hideConversation(QString conversationId)
{
    ++calls[u"hideConversation"_s];
    if (hide)
        co_await hide(conversationId);
}

QCoro::Task<QString> FakeApi::joinSourceConversation(QString sourceType, QString sourceCode)
{
    ++calls[u"joinSourceConversation"_s];
    if (!join)
        co_return QString();
    co_return co_await join(sourceType, sourceCode);
}

QCoro::Task<QList<DepartmentGroup>> FakeApi::getContacts()
{
    ++calls[u"getContacts"_s];
    if (!contacts)
        co_return {};
    co_return co_await contacts();
}

QCoro::Task<QSet<QString>> FakeApi::getOnlineUserIds()
{
    ++calls[u"getOnlineUserIds"_s];
    if (!onlineIds)
        co_return {};
    co_return co_await onlineIds();
}

QCoro::Task<AttachmentDto> FakeApi::uploadFile(
    QString conversationId, UploadSource source, SendProgress onSendProgress)
{
    ++calls[u"uploadFile"_s];
    // With no handler the upload still succeeds, giving a default-constructed attachment.
    if (!upload)
        co_return AttachmentDto {};
    // Progress is reported only if the handler calls onSendProgress itself.
    co_return co_await upload(conversationId, source, onSendProgress);
}

QCoro::Task<std::optional<QString>> FakeApi::uploadAvatar(UploadSource file)
{
    ++calls[u"uploadAvatar"_s];
    if (!avatar)
        co_return std::nullopt;
    co_return co_await avatar(file);
}

FakeHub::FakeHub(AppSession &session)
    : SignalRService([]() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; }, session)
{ }

void FakeHub::setConnected(bool value)
{
    // Set before the signal, so that a slot asking isConnected() gets the new value.
    connected = value;
    Q_EMIT onConnectionChanged(value);
}

// Takes the text by value, so the coroutine owns it while suspended.
QCoro::Task<bool> FakeHub::record(QString call)
{
    // Checked once, on entry: an offline call answers false and leaves no trace in `sent`, while a
    // connection lost during the wait below does not change the answer.
    if (!connected)
        co_return false;
    // Logged before the wait, so a test can see the call while it is still pending.
    sent.append(call);
    // A gate that is already open lets the call through at once. The hub does not own the gate,
    // which must outlive the calls waiting on it.
    if (gate)
        co_await gate->wait();
    // Read after the wait, so a test may still choose the answer while the call is held.
    co_return result;
}

QCoro::Task<bool> FakeHub::sendMessage(SendMessageRequest request)
{
    // One arg() call fills all the markers in a single pass, so content holding "%3" stays as
    // typed; chained calls would replace it. Answering "hi" in c1 without a reply target logs
    // "SendMessage c1 hi -".
    co_return co_await record(u"SendMessage %1 %2 %3"_s.arg(
        request.conversationId, request.content, request.replyToMessageId.value_or(u"-"_s)));
}

QCoro::Task<bool> FakeHub::notifyFileUploaded(QString conversationId, AttachmentDto attachment)
{
    co_return co_await record(u"NotifyFileUploaded %1 %2"_s.arg(conversationId, attachment.id));
}

QCoro::Task<bool> FakeHub::editMessage(EditMessageRequest request)
{
    co_return co_await record(
        u"EditMessage %1 %2 %3"_s.arg(request.messageId, request.conversationId, request.newContent));
}

QCoro::Task<bool> FakeHub::deleteMessage(QString messageId, QString conversationId)
{
    co_return co_await record(u"DeleteMessage %1 %2"_s.arg(messageId, conversationId));
}

QCoro::Task<bool> FakeHub::pinMessage(QString messageId, QString conversationId)
{
    co_return co_await record(u"PinMessage %1 %2"_s.arg(messageId, conversationId));
}

QCoro::Task<bool> FakeHub::unpinMessage(QString messageId, QString conversationId)
{
    co_return co_await record(u"UnpinMessage %1 %2"_s.arg(messageId, conversationId));
}

QCoro::Task<> FakeHub::toggleReaction(ToggleReactionRequest request)
{
    // The answer is dropped, so the caller cannot tell a refused call from an accepted one.
    co_await record(
        u"ToggleReaction %1 %2 %3"_s.arg(request.messageId, request.conversationId, request.emoji));
}

QCoro::Task<> FakeHub::startTyping(QString conversationId)
{
    co_await record(u"StartTyping "_s + conversationId);
}

QCoro::Task<> FakeHub::stopTyping(QString conversationId)
{
    co_await record(u"StopTyping "_s + conversationId);
}

QCoro::Task<> FakeHub::markRead(QString conversationId)
{
    // The logged word differs from the method's name; tests must look for MarkConversationRead.
    co_await record(u"MarkConversationRead "_s + conversationId);
}

QCoro::Task<std::optional<ConversationDto>> FakeHub::openDirectConversation(QString otherUserId)
{
    // Awaited outside the condition: GCC 12 leaks the frame of a task awaited
    // inside an if condition.
    const bool ok = co_await record(u"OpenDirectConversation "_s + otherUserId);
    if (!ok)
        co_return std::nullopt;
    // `conversation` is itself optional, so a successful call still answers nullopt until the test
    // sets it.
    co_return std::optional<ConversationDto>(conversation);
}

QCoro::Task<std::optional<ConversationDto>> FakeHub::createGroup(QString groupName, QStringList memberIds)
{
    // Ids are joined by commas into one argument: u1 and u2 in Team give "CreateGroup Team u1,u2".
    const bool ok = co_await record(u"CreateGroup %1 %2"_s.arg(groupName, memberIds.join(u',')));
    if (!ok)
        co_return std::nullopt;
    co_return std::optional<ConversationDto>(conversation);
}

QCoro::Task<bool> FakeHub::addMemberToGroup(QString conversationId, QString userId)
{
    co_return co_await record(u"AddMemberToGroup %1 %2"_s.arg(conversationId, userId));
}

QCoro::Task<bool> FakeHub::removeMemberFromGroup(QString conversationId, QString userId)
{
    co_return co_await record(u"RemoveMemberFromGroup %1 %2"_s.arg(conversationId, userId));
}

QCoro::Task<bool> FakeHub::setGroupAdmin(QString conversationId, QString userId)
{
    co_return co_await record(u"SetGroupAdmin %1 %2"_s.arg(conversationId, userId));
}

QCoro::Task<bool> FakeHub::leaveGroup(QString conversationId)
{
    co_return co_await record(u"LeaveGroup "_s + conversationId);
}

QCoro::Task<bool> FakeHub::renameGroup(QString conversationId, QString newName)
{
    co_return co_await record(u"RenameGroup %1 %2"_s.arg(conversationId, newName));
}
