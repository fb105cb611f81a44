#pragma once

#include "chat_part.h"
#include "list_change.h"
#include "lowered_contents.h"
#include "message_id_index.h"
#include "services/hub_notices.h"

#include <QCoroTask>
#include <QQmlEngine>
#include <QSet>

class ApiService;
class SignalRService;
class MessageListModel;
class PinnedMessagesModel;
class QTimer;

Q_MOC_INCLUDE("message_list_model.h")
Q_MOC_INCLUDE("pinned_messages_model.h")

// The loaded messages of one chat (newest page first, older pages on demand),
// its pinned messages and the typing line, kept current from the hub and
// loaded again after the hub reconnects.
//
// A change of the messages is first described by messagesChanged (indexes in
// the oldest-first order of the state's list), a change of the pinned list by
// pinnedMessagesChanged; the list models follow them without resetting.
class ChatTimeline : public ChatPart
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatVM")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingOlder READ isLoadingOlder NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY loadingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY loadingChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY countChanged)
    Q_PROPERTY(QString typingText READ typingText NOTIFY typingChanged)
    Q_PROPERTY(int pinnedCount READ pinnedCount NOTIFY pinnedMessagesChanged)
    Q_PROPERTY(MessageListModel *messageModel READ messageModel CONSTANT)
    Q_PROPERTY(PinnedMessagesModel *pinnedModel READ pinnedModel CONSTANT)

public:
    ChatTimeline(ChatVM &chat, ChatState &state, ApiService &api, SignalRService &hub);

    static constexpr int kPageSize = 50;
    static inline const QString kNotFound = QStringLiteral("Không tìm thấy hội thoại");
    static inline const QString kTypingSuffix = QStringLiteral(" đang nhập…");

    const ChatState &state() const { return m_state; }
    const QString &userId() const;
    // The index in the state's messages of the first loaded message with
    // this id, or -1.
    int indexOfMessage(const QString &id) const { return m_index.indexOf(id); }
    // The list row (0 = newest) of an index into the state's messages, -1
    // when there is no such message.
    int rowOfIndex(int messageIndex) const;
    const LoweredContents &lowered() const { return m_lowered; }

    // The page before the oldest loaded message. Does nothing while a page
    // loads, when nothing is loaded or when nothing older exists.
    Q_INVOKABLE void loadOlderMessages();
    // The same, for a caller that waits for the page. Never fails.
    QCoro::Task<> olderPage();

    // What a chat that closes leaves behind to be shown at once when it is
    // opened again: its newest page of messages (oldest first, at most
    // kPageSize) and its pinned messages. Plain values: nothing in it is live.
    struct Page
    {
        QList<MessageDto> messages;
        QList<MessageDto> pinned;
        bool hasMore = true;
    };
    // The newest page as it stands, or nothing while the chat has not
    // loaded (still loading, or it failed).
    std::optional<Page> lastPage() const;
    // Before the chat starts: the chat shows this page as it opens instead
    // of the progress (after the screen that asked for it is built, so the
    // list lays the rows out once, at its own size); the chat's own first
    // page then replaces it, row by row.
    void showEarlierPage(Page page);
    // Showing such a page while the chat's own first page is on its way.
    bool isShowingEarlierPage() const { return m_showingEarlierPage; }

    // Started by the chat.
    QCoro::Task<> open();
    void onReconnected();
    void onMessageReceived(const MessageDto &message);
    void onMessageEdited(const MessageDto &message);
    void onMessageDeleted(const MessageDeletedNotice &notice);
    void onPinnedMessagesChanged(const PinnedMessagesNotice &notice);
    void onReactionUpdated(const ReactionDto &reaction);
    void onUserTyping(const TypingNotice &notice);
    void onUserStoppedTyping(const TypingNotice &notice);

    bool isLoading() const { return m_state.isLoading; }
    bool isLoadingOlder() const { return m_state.isLoadingOlder; }
    bool hasMore() const { return m_state.hasMore; }
    bool hasError() const { return m_state.error.has_value(); }
    QString errorText() const { return m_state.error.value_or(QString()); }
    int messageCount() const { return int(m_state.messages.size()); }
    QString typingText() const { return m_state.typingText; }
    int pinnedCount() const { return int(m_state.pinnedMessages.size()); }
    MessageListModel *messageModel() const { return m_messageModel; }
    PinnedMessagesModel *pinnedModel() const { return m_pinnedModel; }

    // A reload after a reconnect that fails is tried again after these
    // delays (the last one repeats) until one succeeds or the chat goes:
    // without it, what was said while the hub was away would stay missing.
    QList<int> resyncRetryDelaysMs {1000, 2000, 5000, 10000, 30000};
    // Called by the chat when it is disposed: no reload is tried again.
    void stopResyncRetry();

Q_SIGNALS:
    // How the messages changed (indexes oldest first), before countChanged.
    void messagesChanged(const ListChanges &changes);
    void countChanged();
    // Loading flags, hasMore and the error.
    void loadingChanged();
    void pinnedMessagesChanged();
    void typingChanged();

private:
    QCoro::Task<> loadMessages();
    QCoro::Task<> loadPinnedMessages();
    QCoro::Task<> syncMissedMessages();
    void scheduleResyncRetry();
    // Replaces the whole list: a first page lands as one block, anything
    // else is followed by message id.
    void setMessages(QList<MessageDto> messages);
    void announce(const ListChanges &changes);

    ApiService &m_api;
    SignalRService &m_hub;
    MessageIdIndex m_index;
    LoweredContents m_lowered;
    MessageListModel *m_messageModel = nullptr;
    PinnedMessagesModel *m_pinnedModel = nullptr;
    QTimer *m_resyncRetry = nullptr;
    int m_failedResyncs = 0;
    // Showing a page kept from an earlier opening until the first page
    // arrives: older pages wait for it, and a failure clears the kept page.
    bool m_showingEarlierPage = false;
    std::optional<Page> m_earlierPage; // until the chat opens
    // The ids of that page's messages: messages that are not among them
    // came through the hub while the first page was on its way.
    QSet<QString> m_earlierPageIds;
    void applyEarlierPage();
    // The loaded messages minus those of a kept page.
    QList<MessageDto> liveMessages() const;
};
