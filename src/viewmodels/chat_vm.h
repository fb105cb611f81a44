#pragma once

#include "chat_state.h"
#include "list_change.h"
#include "lowered_contents.h"
#include "message_id_index.h"
#include "services/api_exception.h"
#include "services/hub_notices.h"
#include "services/upload_source.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <optional>

class ApiService;
class AppSession;
class ConversationListVM;
class SignalRService;
class MessageListModel;
class PinnedMessagesModel;

Q_MOC_INCLUDE("message_list_model.h")
Q_MOC_INCLUDE("pinned_messages_model.h")

// The state of one open conversation: its loaded messages (newest page first,
// older pages on demand), pinned messages, composer, reply target, upload
// progress, typing line and in-conversation search, kept current from the hub.
// One exists per conversation id while a screen holds it (ChatRegistry).
//
// Commands that change server data only call the hub; what they change shows
// up when the server's event comes back. Every change ends with stateChanged;
// a change of `messages` is first described by messagesChanged (indexes in
// the oldest-first order of `messages`), a change of the pinned list by
// pinnedMessagesChanged, so the list models follow without resetting.
class ChatVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatHandle")
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY stateChanged)
    Q_PROPERTY(QString conversationName READ conversationName NOTIFY stateChanged)
    Q_PROPERTY(QString conversationAvatarUrl READ conversationAvatarUrl NOTIFY stateChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY stateChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY stateChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY stateChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY stateChanged)
    Q_PROPERTY(QString messageText READ messageText WRITE setMessageText NOTIFY stateChanged)
    Q_PROPERTY(QString typingText READ typingText NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isLoadingOlder READ isLoadingOlder NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasReply READ hasReply NOTIFY stateChanged)
    Q_PROPERTY(QString replyToMessageId READ replyToMessageId NOTIFY stateChanged)
    Q_PROPERTY(QString replyToSenderName READ replyToSenderName NOTIFY stateChanged)
    Q_PROPERTY(QString replyToContent READ replyToContent NOTIFY stateChanged)
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY stateChanged)
    Q_PROPERTY(double uploadProgress READ uploadProgress NOTIFY stateChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY stateChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY stateChanged)
    Q_PROPERTY(int searchTotal READ searchTotal NOTIFY stateChanged)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY stateChanged)
    Q_PROPERTY(int currentMatchMessageIndex READ currentMatchMessageIndex NOTIFY stateChanged)
    Q_PROPERTY(int pinnedCount READ pinnedCount NOTIFY stateChanged)
    Q_PROPERTY(MessageListModel *messageModel READ messageModel CONSTANT)
    Q_PROPERTY(PinnedMessagesModel *pinnedModel READ pinnedModel CONSTANT)

public:
    ChatVM(QString conversationId, ApiService &api, SignalRService &hub, ConversationListVM &list,
        AppSession &session, QObject *parent = nullptr);
    ~ChatVM() override;

    // Stops listening, stops the timers, tells the server this user stopped
    // typing if it was told otherwise, and closes the conversation in the
    // list. Requests still in flight change nothing afterwards. Idempotent;
    // the destructor calls it too.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    static constexpr int kPageSize = 50;
    // Delays, replaceable before use so tests run fast.
    int searchDebounceMs = 300;
    int typingStopMs = 3000;
    // Loads of older pages one jump may make.
    int maxJumpLoads = 20;

    static inline const QString kNotFound = QStringLiteral("Không tìm thấy hội thoại");
    static inline const QString kTypingSuffix = QStringLiteral(" đang nhập…");
    static inline const QString kSendFailed = QStringLiteral("Không gửi được tin nhắn, vui lòng thử lại");
    static inline const QString kFileSendFailed = QStringLiteral("Không gửi được tệp, vui lòng thử lại");

    const ChatState &state() const { return m_state; }
    const QString &conversationId() const { return m_id; }
    // The messages index of the first loaded message with this id, or -1.
    int indexOfMessage(const QString &id) const { return m_index.indexOf(id); }
    // A loaded message, else a pinned one, by id.
    std::optional<MessageDto> messageById(const QString &id) const;
    const QString &userId() const;

    // --- Loading

    // The page before the oldest loaded message. Never fails; does nothing
    // while a page loads, when nothing is loaded or when nothing older exists.
    QCoro::Task<> loadOlderMessages();

    // --- Composer

    Q_INVOKABLE void setMessageText(const QString &text);
    // Tells the others this user types: "StartTyping" once per burst,
    // "StopTyping" typingStopMs after the last key.
    QCoro::Task<> onTyping();
    // Sends the trimmed composer text. When the hub refuses it, the text comes
    // back into an empty composer and actionFailed reports kSendFailed.
    QCoro::Task<> sendMessage();
    void setReply(const MessageDto &message);
    Q_INVOKABLE void clearReply();
    // Uploads a file and announces it. Fails with the upload's error; when
    // the announcement is refused, fails with ChatActionError(kFileSendFailed).
    QCoro::Task<> sendFile(UploadSource source);

    // --- Message actions: the hub's success flag, false when refused here.

    QCoro::Task<bool> editMessage(MessageDto message, QString newText);
    QCoro::Task<bool> deleteMessage(MessageDto message);
    QCoro::Task<bool> togglePin(MessageDto message);
    QCoro::Task<bool> forwardMessage(MessageDto message, QString targetConversationId);
    QCoro::Task<> toggleReaction(MessageDto message, QString emoji);

    // --- Search in the loaded messages

    Q_INVOKABLE void startSearch();
    // Evaluated searchDebounceMs after the last call of a burst.
    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void searchNext();
    Q_INVOKABLE void searchPrevious();
    // Also drops a search still waiting for its delay.
    Q_INVOKABLE void stopSearch();
    // The search itself, as the debounce timer runs it.
    void evaluateSearch(const QString &query);

    // The index of a message for a jump, loading up to maxJumpLoads older
    // pages; -1 when it is not found.
    QCoro::Task<int> findMessageIndex(QString messageId);

    // --- Group operations

    QCoro::Task<bool> removeMember(QString userId);
    QCoro::Task<bool> grantAdmin(QString userId);
    // On success the conversation leaves the list.
    QCoro::Task<bool> leaveGroup();
    QCoro::Task<bool> renameGroup(QString name);

    // --- For QML: plain calls that start the commands above. Failures that
    // the user must see are reported through actionFailed.

    Q_INVOKABLE void loadOlder();
    Q_INVOKABLE void typed();
    Q_INVOKABLE void send();
    Q_INVOKABLE void setReplyTo(const QString &messageId);
    // Sends files one after another; stops at the first failure.
    Q_INVOKABLE void sendFiles(const QList<QUrl> &files);
    Q_INVOKABLE void edit(const QString &messageId, const QString &newText);
    Q_INVOKABLE void remove(const QString &messageId);
    Q_INVOKABLE void pin(const QString &messageId);
    Q_INVOKABLE void forward(const QString &messageId, const QString &targetConversationId);
    Q_INVOKABLE void react(const QString &messageId, const QString &emoji);
    // Answers with jumpResolved.
    Q_INVOKABLE void jumpTo(const QString &messageId);
    Q_INVOKABLE void removeMemberById(const QString &userId);
    Q_INVOKABLE void grantAdminTo(const QString &userId);
    // Answers with left() on success.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void rename(const QString &name);
    Q_INVOKABLE bool isPinned(const QString &messageId) const { return m_state.isPinned(messageId); }

    // Texts of the failures the QML calls report.
    static inline const QString kUploadBusy = QStringLiteral("Đang gửi tệp, vui lòng chờ");
    static inline const QString kEditFailed = QStringLiteral("Không sửa được tin nhắn, vui lòng thử lại");
    static inline const QString kDeleteFailed = QStringLiteral("Không xoá được tin nhắn, vui lòng thử lại");
    static inline const QString kPinFailed = QStringLiteral("Không ghim được, vui lòng thử lại");
    static inline const QString kUnpinFailed = QStringLiteral("Không bỏ ghim được, vui lòng thử lại");
    static inline const QString kForwardFailed = QStringLiteral("Không chuyển tiếp được, vui lòng thử lại");
    static inline const QString kRenameFailed = QStringLiteral("Không đổi được tên nhóm, vui lòng thử lại");
    static inline const QString kGrantFailed =
        QStringLiteral("Không cấp được quyền quản trị, vui lòng thử lại");
    static inline const QString kRemoveMemberFailed =
        QStringLiteral("Không xoá được thành viên, vui lòng thử lại");
    static inline const QString kLeaveFailed = QStringLiteral("Không rời được nhóm, vui lòng thử lại");

    // --- Property readers

    bool hasConversation() const { return m_state.conversation != nullptr; }
    QString conversationName() const;
    QString conversationAvatarUrl() const;
    bool isGroup() const;
    bool isLocked() const { return m_state.isLocked(); }
    int memberCount() const;
    int messageCount() const { return int(m_state.messages.size()); }
    QString messageText() const { return m_state.messageText; }
    QString typingText() const { return m_state.typingText; }
    bool isLoading() const { return m_state.isLoading; }
    bool isLoadingOlder() const { return m_state.isLoadingOlder; }
    bool hasMore() const { return m_state.hasMore; }
    bool hasError() const { return m_state.error.has_value(); }
    QString errorText() const { return m_state.error.value_or(QString()); }
    bool hasReply() const { return m_state.replyingTo.has_value(); }
    QString replyToMessageId() const;
    QString replyToSenderName() const;
    QString replyToContent() const;
    bool isUploading() const { return m_state.uploadProgress.has_value(); }
    double uploadProgress() const { return m_state.uploadProgress.value_or(0.0); }
    bool isSearching() const { return m_state.isSearching; }
    QString searchQuery() const { return m_state.searchQuery; }
    int searchTotal() const { return m_state.searchTotal(); }
    QString searchLabel() const { return m_state.searchLabel(); }
    int currentMatchMessageIndex() const { return m_state.currentMatchMessageIndex(); }
    int pinnedCount() const { return int(m_state.pinnedMessages.size()); }
    MessageListModel *messageModel() const { return m_messageModel; }
    PinnedMessagesModel *pinnedModel() const { return m_pinnedModel; }

Q_SIGNALS:
    // After every change, following messagesChanged / pinnedMessagesChanged.
    void stateChanged();
    // How `messages` changed (indexes oldest first), before stateChanged.
    void messagesChanged(const ListChanges &changes);
    void pinnedMessagesChanged();
    // A user action failed; the text is ready for an error toast.
    void actionFailed(const QString &message);
    void forwarded(const QString &targetConversationId);
    void jumpResolved(const QString &messageId, int index);
    void left();

private:
    struct Change
    {
        ListChanges messages = {};
        bool pinned = false;
        std::optional<QString> error = std::nullopt;
    };
    // Announces a change; sets the error when one is given.
    void publish(Change change);
    void publish();
    bool alive() const { return !m_disposed; }

    QCoro::Task<> open();
    QCoro::Task<> loadMessages();
    QCoro::Task<> loadPinnedMessages();
    QCoro::Task<> syncMissedMessages();
    void followListRecord();
    void stopTyping();
    void setMessages(QList<MessageDto> messages);

    void onMessageReceived(const MessageDto &message);
    void onMessageEdited(const MessageDto &message);
    void onMessageDeleted(const MessageDeletedNotice &notice);
    void onPinnedMessagesChanged(const PinnedMessagesNotice &notice);
    void onReactionUpdated(const ReactionDto &reaction);
    void onUserTyping(const TypingNotice &notice);
    void onUserStoppedTyping(const TypingNotice &notice);
    void onLockChanged(const LockNotice &notice);

    // Runs a command for QML and reports a false result with `failure`.
    QCoro::Task<> report(QCoro::Task<bool> command, QString failure);
    QCoro::Task<> runFiles(QList<QUrl> files);
    QCoro::Task<> runJump(QString messageId);
    QCoro::Task<> runLeave();
    QCoro::Task<> runForward(MessageDto message, QString target);

    const QString m_id;
    ApiService &m_api;
    SignalRService &m_hub;
    ConversationListVM &m_list;
    AppSession &m_session;
    ChatState m_state;
    MessageIdIndex m_index;
    LoweredContents m_lowered;
    QList<QMetaObject::Connection> m_subscriptions;
    QTimer m_searchTimer;
    QString m_pendingQuery;
    QTimer m_typingTimer;
    bool m_typingFlag = false;
    bool m_disposed = false;
    MessageListModel *m_messageModel = nullptr;
    PinnedMessagesModel *m_pinnedModel = nullptr;
};

// A chat command that failed after the server's part, such as a file that
// was uploaded but not announced. Like a REST failure, its message is shown to
// the user as it stands.
class ChatActionError : public ApiException
{
public:
    using ApiException::ApiException;
};
