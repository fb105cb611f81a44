/*
 * Turns what the user types, answers and attaches into hub calls and uploads, and keeps the shared
 * chat state in step. A text send empties the composer first and refills it when the hub refuses.
 * Files pass from sendFiles through runFiles and sendBatch to sendFile, which uploads and then
 * announces; its exceptions travel back to sendBatch, where they become text for actionFailed.
 * Coroutines here consult an AliveGuard before touching this object again after a co_await.
 */
#include "chat_composer.h"

#include "chat_vm.h"
#include "services/api_service.h"
#include "services/signalr_service.h"
#include "utils/alive_guard.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// An ApiException, ChatActionError included, already carries text meant for the user and is shown
// as it stands; the other errors get a prefix. The order matters only in that the plain what()
// text is the last resort.
QString failureText(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->message();
    if (const auto *read = dynamic_cast<const UploadReadError *>(&e))
        return u"Lỗi: "_s + read->message();
    return u"Lỗi: "_s + QString::fromUtf8(e.what());
}

} // namespace

ChatComposer::ChatComposer(ChatVM &chat, ChatState &state, ApiService &api, SignalRService &hub)
    : ChatPart(chat, state)
    , m_api(api)
    , m_hub(hub)
{
    m_typingTimer.setSingleShot(true);
    connect(&m_typingTimer, &QTimer::timeout, this, &ChatComposer::stopTyping);
}

void ChatComposer::setMessageText(const QString &text)
{
    if (m_state.messageText == text)
        return;
    m_state.messageText = text;
    Q_EMIT messageTextChanged();
}

// --- Typing

void ChatComposer::onTyping()
{
    startTyping();
}

QCoro::Task<> ChatComposer::startTyping()
{
    // An empty text starts no burst and leaves a running countdown alone, so the stop notice of an
    // earlier burst still goes out.
    if (m_state.messageText.isEmpty() || !m_state.conversation)
        co_return;
    // Starting a running timer restarts it: with 3000 ms, keys at 0 and 2000 put the stop notice
    // at 5000.
    m_typingTimer.start(typingStopMs);
    if (!m_typingFlag) {
        // Set before the co_await, so a key pressed while the hub call is pending doesn't send a
        // second start notice.
        m_typingFlag = true;
        co_await m_hub.startTyping(m_chat.conversationId());
    }
}

void ChatComposer::stopTyping()
{
    m_typingTimer.stop();
    // The timer, a send and the closing chat can all end a burst; the flag lets only the first of
    // them notify the hub.
    if (m_typingFlag) {
        m_typingFlag = false;
        m_hub.stopTyping(m_chat.conversationId());
    }
}

// --- Sending

void ChatComposer::sendMessage()
{
    send();
}

QCoro::Task<bool> ChatComposer::send()
{
    // The untrimmed text is kept so that a refused send gives back exactly what was typed.
    const QString typed = m_state.messageText;
    const QString text = typed.trimmed();
    if (text.isEmpty() || !m_state.conversation || m_state.isLocked())
        co_return false;
    std::optional<QString> replyId;
    if (m_state.replyingTo)
        replyId = m_state.replyingTo->id;
    // Cleared before the hub answers, so the user can write the next message meanwhile and a
    // second send finds nothing to send twice.
    m_state.messageText.clear();
    Q_EMIT messageTextChanged();
    stopTyping();

    const AliveGuard alive(this);
    // Requests are named, not braced temporaries inside co_await: GCC 12
    // destroys such temporaries twice.
    const SendMessageRequest request {m_chat.conversationId(), text, MessageType::text, replyId};
    const bool sent = co_await m_hub.sendMessage(request);
    if (sent || !alive)
        co_return sent;
    // What the user wrote is not lost: it comes back, with the message it
    // answered, unless they already started the next message.
    if (m_state.messageText.isEmpty()) {
        m_state.messageText = typed;
        Q_EMIT messageTextChanged();
        // A reply target chosen during the wait wins over the old one, and a chat locked meanwhile
        // gets none back.
        if (replyId && !m_state.replyingTo && !m_state.isLocked()) {
            // The message as it is now; one deleted meanwhile stays dropped.
            const std::optional<MessageDto> target = m_chat.messageById(*replyId);
            if (target && !target->isDeleted) {
                m_state.replyingTo = target;
                Q_EMIT replyChanged();
            }
        }
    }
    Q_EMIT actionFailed(kSendFailed);
    co_return false;
}

// --- Reply target

void ChatComposer::setReply(const QString &messageId)
{
    if (const auto message = m_chat.messageById(messageId)) {
        m_state.replyingTo = message;
        Q_EMIT replyChanged();
    }
}

void ChatComposer::restoreReply(const MessageDto &message)
{
    m_state.replyingTo = message;
    Q_EMIT replyChanged();
}

void ChatComposer::clearReply()
{
    if (!m_state.replyingTo)
        return;
    m_state.replyingTo.reset();
    Q_EMIT replyChanged();
}

void ChatComposer::dropReplyTarget(const QString &messageId)
{
    if (m_state.replyingTo && m_state.replyingTo->id == messageId)
        clearReply();
}

QString ChatComposer::replyToMessageId() const
{
    return m_state.replyingTo ? m_state.replyingTo->id : QString();
}

QString ChatComposer::replyToSenderName() const
{
    return m_state.replyingTo ? m_state.replyingTo->senderName : QString();
}

QString ChatComposer::replyToContent() const
{
    return m_state.replyingTo ? m_state.replyingTo->content : QString();
}

QString ChatComposer::replyToImageUrl() const
{
    return m_state.replyingTo ? m_state.replyingTo->imageUrl.value_or(QString()) : QString();
}

// --- Files

void ChatComposer::setUploadProgress(std::optional<double> progress)
{
    // An empty value means no upload while 0.0 means one has just begun, so moving between the two
    // does emit.
    if (m_state.uploadProgress == progress)
        return;
    m_state.uploadProgress = progress;
    Q_EMIT uploadChanged();
}

void ChatComposer::sendFiles(const QList<QUrl> &files)
{
    if (m_state.uploadProgress) {
        Q_EMIT actionFailed(kUploadBusy);
        return;
    }
    runFiles(files);
}

// The list is taken by value: the coroutine frame then owns it across suspensions, when the
// caller's list may be gone.
QCoro::Task<> ChatComposer::runFiles(QList<QUrl> files)
{
    const AliveGuard alive(this);
    QList<FileItem> items;
    for (const QUrl &file : files)
        items.append(file);
    const std::optional<QString> failure = co_await sendBatch(std::move(items));
    if (alive && failure)
        Q_EMIT actionFailed(*failure);
}

QCoro::Task<std::optional<QString>> ChatComposer::sendBatch(QList<FileItem> items)
{
    const AliveGuard alive(this);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const FileItem item = items.at(i);
        QString failure;
        try {
            UploadSource source;
            if (const auto *ready = std::get_if<UploadSource>(&item)) {
                source = *ready;
            } else {
                source = co_await UploadSource::fromPlatformFile(std::get<QUrl>(item));
                if (!alive)
                    co_return std::nullopt;
            }
            co_await sendFile(source);
            if (!alive)
                co_return std::nullopt;
            // Success skips the failure exit below, which is reached only from the catch block.
            continue;
        } catch (const std::exception &e) {
            failure = failureText(e);
        }
        if (!alive)
            co_return std::nullopt;
        // Later items are not tried: if the second of three files fails, the first stays sent and
        // the third is never read.
        co_return failure;
    }
    co_return std::nullopt;
}

QCoro::Task<> ChatComposer::sendFile(UploadSource source)
{
    // Ends without an upload or an exception, so sendBatch moves on to the next item.
    if (!m_state.conversation || m_state.isLocked())
        co_return;
    setUploadProgress(0.0);

    const AliveGuard alive(this);
    // The hub and the id are held locally because the announcement below may run after this chat
    // has closed.
    SignalRService &hub = m_hub;
    const QString id = m_chat.conversationId();
    auto onProgress = [alive](qint64 sent, qint64 total) {
        if (!alive || total <= 0)
            return;
        // Whole percents by integer division: 1 of 3 bytes gives 33, then 0.33. Reports within the
        // same percent are equal and setUploadProgress drops them.
        alive->setUploadProgress(double(sent * 100 / total) / 100.0);
    };

    AttachmentDto attachment;
    try {
        attachment = co_await m_api.uploadFile(id, source, onProgress);
    } catch (...) {
        // Without this reset a failed upload would leave sendFiles refusing new files as busy.
        if (alive)
            setUploadProgress(std::nullopt);
        throw;
    }
    // The file is on the server: it is announced even if the chat closed
    // meanwhile.
    const bool announced = co_await hub.notifyFileUploaded(id, attachment);
    if (alive)
        setUploadProgress(std::nullopt);
    if (!announced)
        throw ChatActionError(kFileSendFailed);
}
