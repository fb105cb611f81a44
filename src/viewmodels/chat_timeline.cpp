#include "chat_timeline.h"

#include "chat_composer.h"
#include "chat_search.h"
#include "chat_vm.h"
#include "conversation_list_vm.h"
#include "logging.h"
#include "message_list_model.h"
#include "pinned_messages_model.h"
#include "services/api_service.h"
#include "services/signalr_service.h"
#include "utils/alive_guard.h"

#include <QTimer>
#include <algorithm>

namespace {

QString describe(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->message();
    return QString::fromUtf8(e.what());
}

} // namespace

ChatTimeline::ChatTimeline(ChatVM &chat, ChatState &state, ApiService &api, SignalRService &hub)
    : ChatPart(chat, state)
    , m_api(api)
    , m_hub(hub)
{
    m_messageModel = new MessageListModel(*this, this);
    m_pinnedModel = new PinnedMessagesModel(*this, this);
    m_resyncRetry = new QTimer(this);
    m_resyncRetry->setSingleShot(true);
    connect(m_resyncRetry, &QTimer::timeout, this, [this] { syncMissedMessages(); });
}

const QString &ChatTimeline::userId() const
{
    return m_chat.userId();
}

int ChatTimeline::rowOfIndex(int messageIndex) const
{
    const int n = messageCount();
    if (messageIndex < 0 || messageIndex >= n)
        return -1;
    return n - 1 - messageIndex;
}

void ChatTimeline::announce(const ListChanges &changes)
{
    if (changes.isEmpty())
        return;
    Q_EMIT messagesChanged(changes);
    Q_EMIT countChanged();
}

void ChatTimeline::setMessages(QList<MessageDto> messages)
{
    const bool wasEmpty = m_state.messages.isEmpty();
    m_state.messages = std::move(messages);
    m_index.reset(m_state.messages);
    m_lowered.reset(m_state.messages);
    if (wasEmpty && m_state.messages.isEmpty())
        return;
    announce({wasEmpty ? ListChange {ListChange::Insert, 0, int(m_state.messages.size())}
                       : ListChange {ListChange::Replace}});
}

// --- Loading

std::optional<ChatTimeline::Page> ChatTimeline::lastPage() const
{
    if (m_state.isLoading || m_state.error || !m_state.conversation)
        return std::nullopt;
    const qsizetype count = m_state.messages.size();
    const qsizetype from = std::max<qsizetype>(0, count - kPageSize);
    return Page {m_state.messages.mid(from), m_state.pinnedMessages, m_state.hasMore || from > 0};
}

QList<MessageDto> ChatTimeline::liveMessages() const
{
    QList<MessageDto> live;
    for (const MessageDto &message : m_state.messages) {
        if (!m_earlierPageIds.contains(message.id))
            live.append(message);
    }
    return live;
}

void ChatTimeline::showEarlierPage(Page page)
{
    m_earlierPage = std::move(page);
}

void ChatTimeline::applyEarlierPage()
{
    std::optional<Page> kept = std::exchange(m_earlierPage, std::nullopt);
    if (!kept || !m_state.conversation || !m_state.messages.isEmpty())
        return;
    Page page = std::move(*kept);
    m_showingEarlierPage = true;
    m_earlierPageIds.clear();
    for (const MessageDto &message : std::as_const(page.messages))
        m_earlierPageIds.insert(message.id);
    m_state.isLoading = false;
    m_state.hasMore = page.hasMore;
    setMessages(std::move(page.messages));
    m_state.pinnedMessages = std::move(page.pinned);
    Q_EMIT loadingChanged();
    Q_EMIT pinnedMessagesChanged();
}

QCoro::Task<> ChatTimeline::open()
{
    if (isDisposed())
        co_return;
    if (!m_state.conversation) {
        m_state.isLoading = false;
        m_state.error = kNotFound;
        Q_EMIT loadingChanged();
        co_return;
    }
    m_chat.list().openConversation(m_chat.conversationId());
    applyEarlierPage();
    auto messages = loadMessages();
    auto pinned = loadPinnedMessages();
    co_await messages;
    co_await pinned;
}

QCoro::Task<> ChatTimeline::loadMessages()
{
    const AliveGuard alive(this);
    SignalRService &hub = m_hub;
    const QString id = m_chat.conversationId();
    QString failure;
    try {
        QList<MessageDto> page = co_await m_api.getMessages(id);
        if (!alive)
            co_return;
        const bool full = page.size() == kPageSize;
        // What came through the hub while the page was on its way is newer
        // than the page and stays; a kept page is replaced by this one, the
        // list following by message id.
        const QList<MessageDto> live = liveMessages();
        m_showingEarlierPage = false;
        m_earlierPageIds.clear();
        if (live.isEmpty()) {
            std::reverse(page.begin(), page.end());
            setMessages(std::move(page));
        } else {
            setMessages(chat::mergeNewestPage(live, page));
        }
        m_state.hasMore = full;
        m_state.isLoading = false;
        m_state.error.reset();
        Q_EMIT loadingChanged();
        co_await hub.markRead(id);
        co_return;
    } catch (const std::exception &e) {
        failure = describe(e);
    }
    if (!alive)
        co_return;
    if (m_showingEarlierPage) {
        // A kept page is not what the server says now: the error shows
        // without it.
        const QList<MessageDto> live = liveMessages();
        m_showingEarlierPage = false;
        m_earlierPageIds.clear();
        setMessages(live);
    }
    // The error says why the conversation is not shown. Nothing else clears
    // it but a load that succeeds (a first page, or the reload after the hub
    // reconnects), so a pin or typing notice never leaves an empty chat
    // without its reason.
    m_state.isLoading = false;
    m_state.error = failure;
    Q_EMIT loadingChanged();
}

QCoro::Task<> ChatTimeline::loadPinnedMessages()
{
    const AliveGuard alive(this);
    try {
        QList<MessageDto> pinned = co_await m_api.getPinnedMessages(m_chat.conversationId());
        if (!alive)
            co_return;
        m_state.pinnedMessages = std::move(pinned);
        Q_EMIT pinnedMessagesChanged();
    } catch (const std::exception &e) {
        qCWarning(lcChat) << "Load pinned messages error" << e.what();
    }
}

void ChatTimeline::loadOlderMessages()
{
    olderPage();
}

QCoro::Task<> ChatTimeline::olderPage()
{
    if (m_state.isLoading || m_state.isLoadingOlder || !m_state.hasMore || m_state.messages.isEmpty() ||
        m_showingEarlierPage)
        co_return;
    m_state.isLoadingOlder = true;
    Q_EMIT loadingChanged();

    const AliveGuard alive(this);
    // Copied: the list may change (or go) while the page is on its way.
    const QDateTime before = m_state.messages.constFirst().sentAt;
    const int beforeMicros = m_state.messages.constFirst().sentAtExtraMicros;
    try {
        QList<MessageDto> page = co_await m_api.getMessages(m_chat.conversationId(), before, beforeMicros);
        if (!alive)
            co_return;
        const bool full = page.size() == kPageSize;
        QList<MessageDto> older;
        older.reserve(page.size());
        for (auto it = page.crbegin(); it != page.crend(); ++it) {
            if (!m_index.contains(it->id))
                older.append(*it);
        }
        const int k = int(older.size());
        // A message that arrived meanwhile is already at the back; the page
        // goes in front of whatever is loaded now, one by one from the
        // newest: a list grows at its front in amortized constant time.
        for (auto it = older.crbegin(); it != older.crend(); ++it)
            m_state.messages.prepend(*it);
        m_index.prepended(older);
        m_lowered.prepend(older);
        // The matches move with their messages; their rows stay.
        for (int &result : m_state.searchResults)
            result += k;
        m_state.hasMore = full;
        m_state.isLoadingOlder = false;
        if (k > 0)
            announce({{ListChange::Insert, 0, k}});
        Q_EMIT loadingChanged();
    } catch (const std::exception &e) {
        qCWarning(lcChat) << "Load older messages error" << e.what();
        if (alive) {
            m_state.isLoadingOlder = false;
            Q_EMIT loadingChanged();
        }
    }
}

void ChatTimeline::onReconnected()
{
    // This reload replaces one that was waiting to be tried again.
    m_resyncRetry->stop();
    syncMissedMessages();
    loadPinnedMessages();
}

QCoro::Task<> ChatTimeline::syncMissedMessages()
{
    if (!m_state.conversation || isDisposed())
        co_return;
    const AliveGuard alive(this);
    SignalRService &hub = m_hub;
    const QString id = m_chat.conversationId();
    bool reloaded = false;
    try {
        const QList<MessageDto> page = co_await m_api.getMessages(id);
        if (!alive)
            co_return;
        reloaded = true;
        m_failedResyncs = 0;
        // A chat whose first page failed shows this page instead, like a
        // first load.
        const bool wasEmpty = m_state.messages.isEmpty();
        const bool flagsChange = wasEmpty || m_state.isLoading || m_state.error.has_value();
        m_state.isLoading = false;
        m_state.error.reset();
        if (wasEmpty)
            m_state.hasMore = page.size() == kPageSize;
        if (!page.isEmpty())
            setMessages(chat::mergeNewestPage(m_state.messages, page));
        if (flagsChange)
            Q_EMIT loadingChanged();
        if (page.isEmpty())
            co_return;
        m_chat.search()->refresh();
        co_await hub.markRead(id);
        co_return;
    } catch (const std::exception &e) {
        qCWarning(lcChat) << "Reload messages after reconnect error" << e.what();
    }
    // Only the page is tried again, not a read mark that failed after it.
    if (!alive || reloaded)
        co_return;
    scheduleResyncRetry();
}

void ChatTimeline::scheduleResyncRetry()
{
    if (isDisposed() || m_resyncRetry->isActive() || resyncRetryDelaysMs.isEmpty())
        return;
    const int delayMs =
        resyncRetryDelaysMs.value(std::min<qsizetype>(m_failedResyncs, resyncRetryDelaysMs.size() - 1));
    ++m_failedResyncs;
    m_resyncRetry->start(delayMs);
}

void ChatTimeline::stopResyncRetry()
{
    m_resyncRetry->stop();
}
