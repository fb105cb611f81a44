// The commands the screens call on an open chat: composing and sending,
// files, message actions, search, jumps and group operations.

#include "chat_vm.h"

#include "conversation_list_vm.h"
#include "services/api_service.h"
#include "services/signalr_service.h"
#include "session.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Picks the text to show by the exception's real type. An ApiException's message is shown as it
// stands, while read errors and all others get the "Lỗi: " prefix. A failed pointer cast gives
// null, so an unknown type simply reaches the last line.
QString failureText(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->message();
    if (const auto *read = dynamic_cast<const UploadReadError *>(&e))
        return u"Lỗi: "_s + read->message();
    return u"Lỗi: "_s + QString::fromUtf8(e.what());
}

} // namespace

// --- Composer

void ChatVM::setMessageText(const QString &text)
{
    // Writing the same text back publishes nothing, so a bound input that echoes the value causes
    // no further update.
    if (m_state.messageText == text)
        return;
    m_state.messageText = text;
    publish();
}

QCoro::Task<> ChatVM::onTyping()
{
    if (m_state.messageText.isEmpty() || !m_state.conversation)
        co_return;
    // Each call restarts the countdown, so the timer runs out only after typing has paused for
    // typingStopMs.
    m_typingTimer.start(typingStopMs);
    if (!m_typingFlag) {
        // Set before the wait: another keystroke while the hub call is pending must not announce
        // typing again.
        m_typingFlag = true;
        co_await m_hub.startTyping(m_id);
    }
}

void ChatVM::stopTyping()
{
    m_typingTimer.stop();
    // The hub is told to stop only if it was told to start, so calling this when nobody was typing
    // does no more than stop the timer.
    if (m_typingFlag) {
        m_typingFlag = false;
        m_hub.stopTyping(m_id);
    }
}

QCoro::Task<> ChatVM::sendMessage()
{
    // The untrimmed text is kept so that a failed send can put back exactly what was typed.
    const QString typed = m_state.messageText;
    const QString text = typed.trimmed();
    if (text.isEmpty() || !m_state.conversation || m_state.isLocked())
        co_return;
    std::optional<QString> replyId;
    if (m_state.replyingTo)
        replyId = m_state.replyingTo->id;
    // Cleared before the wait, so the next message can be started at once and a second send
    // meanwhile finds nothing to send.
    m_state.messageText.clear();
    publish();
    stopTyping();

    QPointer<ChatVM> self(this);
    // Requests are named, not braced temporaries inside co_await: GCC 12
    // destroys such temporaries twice.
    const SendMessageRequest request {m_id, text, MessageType::text, replyId};
    const bool sent = co_await m_hub.sendMessage(request);
    // A successful send returns without touching the object. Otherwise self is tested first,
    // because it is null once the chat is destroyed and alive() needs an object to be called on.
    if (sent || !self || !self->alive())
        co_return;
    // What the user wrote is not lost: it comes back unless they already
    // started the next message.
    if (m_state.messageText.isEmpty()) {
        m_state.messageText = typed;
        publish();
    }
    Q_EMIT actionFailed(kSendFailed);
}

void ChatVM::setReply(const MessageDto &message)
{
    m_state.replyingTo = message;
    publish();
}

void ChatVM::clearReply()
{
    m_state.replyingTo.reset();
    publish();
}

// Reports failure by throwing: either what the upload threw or a ChatActionError when the
// announcement is refused. With no open conversation, or a locked one, it returns without an
// error.
QCoro::Task<> ChatVM::sendFile(UploadSource source)
{
    if (!m_state.conversation || m_state.isLocked())
        co_return;
    // Having a value, even 0, marks an upload as running; sendFiles refuses new files while it is
    // set.
    m_state.uploadProgress = 0.0;
    publish();

    QPointer<ChatVM> self(this);
    // The hub and the id are taken out before the first wait, because the announcement after the
    // upload must not read members of a chat that may be destroyed by then.
    SignalRService &hub = m_hub;
    const QString id = m_id;
    auto onProgress = [self](qint64 sent, qint64 total) {
        if (!self || !self->alive() || total <= 0)
            return;
        // Integer division cuts the progress to whole percents: 1 of 3 bytes gives 33, then 0.33.
        // Together with the comparison below, this keeps many small steps from each publishing the
        // state.
        const double value = double(sent * 100 / total) / 100.0;
        if (self->m_state.uploadProgress == value)
            return;
        self->m_state.uploadProgress = value;
        self->publish();
    };

    AttachmentDto attachment;
    try {
        attachment = co_await m_api.uploadFile(id, source, onProgress);
    } catch (...) {
        // The progress is reset before the exception goes on, so the chat does not stay marked as
        // uploading after a failed upload.
        if (self && self->alive()) {
            m_state.uploadProgress.reset();
            publish();
        }
        throw;
    }
    // The file is on the server: it is announced even if the chat closed
    // meanwhile.
    const bool announced = co_await hub.notifyFileUploaded(id, attachment);
    if (self && self->alive()) {
        m_state.uploadProgress.reset();
        publish();
    }
    if (!announced)
        throw ChatActionError(kFileSendFailed);
}

// --- Message actions

QCoro::Task<bool> ChatVM::editMessage(MessageDto message, QString newText)
{
    const QString trimmed = newText.trimmed();
    // These refusals yield false without a hub call, and edit then reports them as a failed edit.
    if (trimmed.isEmpty() || trimmed == message.content || m_state.isLocked())
        co_return false;
    const EditMessageRequest request {message.id, m_id, trimmed};
    co_return co_await m_hub.editMessage(request);
}

QCoro::Task<bool> ChatVM::deleteMessage(MessageDto message)
{
    if (m_state.isLocked())
        co_return false;
    co_return co_await m_hub.deleteMessage(message.id, m_id);
}

QCoro::Task<bool> ChatVM::togglePin(MessageDto message)
{
    if (m_state.isLocked() || message.isDeleted)
        co_return false;
    // The direction comes from the pin state held at this moment, so one command serves both
    // pinning and unpinning.
    if (m_state.isPinned(message))
        co_return co_await m_hub.unpinMessage(message.id, m_id);
    co_return co_await m_hub.pinMessage(message.id, m_id);
}

QCoro::Task<bool> ChatVM::forwardMessage(MessageDto message, QString targetConversationId)
{
    // An attachment takes precedence over the text: its message is forwarded as an announcement of
    // the same file, and its content is not sent.
    if (const auto attachment = message.attachment())
        co_return co_await m_hub.notifyFileUploaded(targetConversationId, *attachment);
    const SendMessageRequest request {targetConversationId, message.content, MessageType::text};
    co_return co_await m_hub.sendMessage(request);
}

QCoro::Task<> ChatVM::toggleReaction(MessageDto message, QString emoji)
{
    const ToggleReactionRequest request {message.id, m_id, emoji};
    co_await m_hub.toggleReaction(request);
}

// --- Search

void ChatVM::startSearch()
{
    m_state.isSearching = true;
    m_state.searchQuery.clear();
    m_state.searchResults.clear();
    m_state.searchCurrentIndex = -1;
    publish();
}

void ChatVM::stopSearch()
{
    // A search still waiting for its delay would open results for a bar
    // that is closed.
    m_searchTimer.stop();
    m_state.isSearching = false;
    m_state.searchQuery.clear();
    m_state.searchResults.clear();
    m_state.searchCurrentIndex = -1;
    publish();
}

void ChatVM::search(const QString &query)
{
    // Only the newest query is kept, and each call restarts the delay, so the timer does not fire
    // while calls come faster than searchDebounceMs.
    m_pendingQuery = query;
    m_searchTimer.start(searchDebounceMs);
}

void ChatVM::evaluateSearch(const QString &query)
{
    // A blank query clears the results but leaves isSearching alone, so the search stays open.
    if (query.trimmed().isEmpty()) {
        m_state.searchQuery.clear();
        m_state.searchResults.clear();
        m_state.searchCurrentIndex = -1;
        publish();
        return;
    }
    // Spaces inside and around the words are part of what is looked for.
    m_state.searchResults = chat::searchMessages(m_state.messages, m_lowered, query.toLower());
    m_state.searchQuery = query;
    // Starts on the last result: five hits give index 4. The index is -1 when there are no results
    // and otherwise stays between 0 and the total minus one, which the two stepping methods rely
    // on.
    m_state.searchCurrentIndex = m_state.searchResults.isEmpty() ? -1 : m_state.searchTotal() - 1;
    publish();
}

void ChatVM::searchNext()
{
    if (m_state.searchResults.isEmpty())
        return;
    // Wraps at the end: from index 4 of 5, (4 + 1) % 5 gives 0.
    m_state.searchCurrentIndex = (m_state.searchCurrentIndex + 1) % m_state.searchTotal();
    publish();
}

void ChatVM::searchPrevious()
{
    if (m_state.searchResults.isEmpty())
        return;
    const int total = m_state.searchTotal();
    // Adding the total first keeps the left side from going negative: from index 0 of 5, (0 + 5 -
    // 1) % 5 gives 4.
    m_state.searchCurrentIndex = (m_state.searchCurrentIndex + total - 1) % total;
    publish();
}

// Looks in the loaded messages first and loads an older page only after a miss. Yields -1 when the
// history ends, the chat closes or maxJumpLoads pages were not enough.
QCoro::Task<int> ChatVM::findMessageIndex(QString messageId)
{
    QPointer<ChatVM> self(this);
    for (int load = 0; load < maxJumpLoads; ++load) {
        const int i = m_index.indexOf(messageId);
        if (i >= 0)
            co_return i;
        if (!m_state.hasMore)
            co_return -1;
        co_await loadOlderMessages();
        if (!self || !self->alive())
            co_return -1;
    }
    // The loop looks before each load, so the page brought by its last pass is looked through
    // here.
    co_return m_index.indexOf(messageId);
}

// --- Group operations

QCoro::Task<bool> ChatVM::removeMember(QString userId)
{
    co_return co_await m_hub.removeMemberFromGroup(m_id, userId);
}

QCoro::Task<bool> ChatVM::grantAdmin(QString userId)
{
    co_return co_await m_hub.setGroupAdmin(m_id, userId);
}

QCoro::Task<bool> ChatVM::leaveGroup()
{
    QPointer<ChatVM> self(this);
    ConversationListVM &list = m_list;
    const QString id = m_id;
    const bool ok = co_await m_hub.leaveGroup(id);
    // The list outlives this chat, so the removal happens even if the chat
    // closed while the server answered.
    if (ok)
        list.removeConversation(id);
    // Needs no check of self, because only locals are read after the wait.
    co_return ok;
}

QCoro::Task<bool> ChatVM::renameGroup(QString name)
{
    const QString trimmed = name.trimmed();
    // A blank name yields false without asking the hub, so rename reports it like a refusal by the
    // server.
    if (trimmed.isEmpty())
        co_return false;
    co_return co_await m_hub.renameGroup(m_id, trimmed);
}

// --- Calls from QML

QCoro::Task<> ChatVM::report(QCoro::Task<bool> command, QString failure)
{
    // The command lives in this frame until it ends.
    QPointer<ChatVM> self(this);
    const bool ok = co_await std::move(command);
    if (!ok && self && self->alive())
        Q_EMIT actionFailed(failure);
}

void ChatVM::loadOlder()
{
    loadOlderMessages();
}

void ChatVM::typed()
{
    onTyping();
}

void ChatVM::send()
{
    sendMessage();
}

void ChatVM::setReplyTo(const QString &messageId)
{
    // An unknown id leaves the reply chosen earlier in place.
    if (const auto message = messageById(messageId))
        setReply(*message);
}

void ChatVM::sendFiles(const QList<QUrl> &files)
{
    if (m_state.uploadProgress) {
        Q_EMIT actionFailed(kUploadBusy);
        return;
    }
    runFiles(files);
}

// Sends the files one after another, each read and uploaded before the next begins. The list is a
// copy because the caller's may be gone while this coroutine waits.
QCoro::Task<> ChatVM::runFiles(QList<QUrl> files)
{
    QPointer<ChatVM> self(this);
    for (const QUrl &file : files) {
        QString failure;
        try {
            const UploadSource source = co_await UploadSource::fromPlatformFile(file);
            if (!self || !self->alive())
                co_return;
            co_await sendFile(source);
            // Checked after each wait: once the chat has closed, the remaining files are neither
            // read nor sent.
            if (!self || !self->alive())
                co_return;
            continue;
        } catch (const std::exception &e) {
            // The text is taken inside the handler, while the exception still exists, and emitted
            // after it.
            failure = failureText(e);
        }
        if (self && self->alive())
            Q_EMIT actionFailed(failure);
        // One failure ends the batch: if the second of three files fails, the third is not sent
        // and one error is shown.
        co_return;
    }
}

void ChatVM::edit(const QString &messageId, const QString &newText)
{
    if (const auto message = messageById(messageId))
        report(editMessage(*message, newText), kEditFailed);
}

void ChatVM::remove(const QString &messageId)
{
    if (const auto message = messageById(messageId))
        report(deleteMessage(*message), kDeleteFailed);
}

void ChatVM::pin(const QString &messageId)
{
    // Both arguments are settled before the answer comes, so the failure text names the action
    // that was asked for even if the pin state changes meanwhile.
    if (const auto message = messageById(messageId))
        report(togglePin(*message), m_state.isPinned(messageId) ? kUnpinFailed : kPinFailed);
}

void ChatVM::forward(const QString &messageId, const QString &targetConversationId)
{
    if (const auto message = messageById(messageId))
        runForward(*message, targetConversationId);
}

QCoro::Task<> ChatVM::runForward(MessageDto message, QString target)
{
    QPointer<ChatVM> self(this);
    const bool ok = co_await forwardMessage(message, target);
    if (!self || !self->alive())
        co_return;
    if (ok)
        Q_EMIT forwarded(target);
    else
        Q_EMIT actionFailed(kForwardFailed);
}

void ChatVM::react(const QString &messageId, const QString &emoji)
{
    // The task is not awaited and its result is not reported, unlike the commands that go through
    // report.
    if (const auto message = messageById(messageId))
        toggleReaction(*message, emoji);
}

void ChatVM::jumpTo(const QString &messageId)
{
    runJump(messageId);
}

QCoro::Task<> ChatVM::runJump(QString messageId)
{
    QPointer<ChatVM> self(this);
    const int index = co_await findMessageIndex(messageId);
    // An index of -1 is sent as well, so a screen waiting for the jump learns that it failed.
    if (self && self->alive())
        Q_EMIT jumpResolved(messageId, index);
}

void ChatVM::removeMemberById(const QString &userId)
{
    report(removeMember(userId), kRemoveMemberFailed);
}

void ChatVM::grantAdminTo(const QString &userId)
{
    report(grantAdmin(userId), kGrantFailed);
}

void ChatVM::leave()
{
    runLeave();
}

QCoro::Task<> ChatVM::runLeave()
{
    QPointer<ChatVM> self(this);
    const bool ok = co_await leaveGroup();
    // If the chat closed during the wait, neither signal is emitted; leaveGroup has by then
    // already updated the list if the server agreed.
    if (!self || !self->alive())
        co_return;
    if (ok)
        Q_EMIT left();
    else
        Q_EMIT actionFailed(kLeaveFailed);
}

void ChatVM::rename(const QString &name)
{
    report(renameGroup(name), kRenameFailed);
}
