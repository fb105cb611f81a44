#pragma once

#include "conversation_journal.h"
#include "list_change.h"
#include "models/conversation_dto.h"
#include "services/hub_notices.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ApiService;
class AppSession;
class MuteStore;
class SignalRService;

struct ConversationListState
{
    // Most recently active first.
    QList<ConversationPtr> conversations;
    // The conversations whose name matches searchText, in the same order.
    QList<ConversationPtr> filtered;
    QString searchText;
    bool isLoading = true;
    std::optional<QString> error;
};

// The signed-in user's conversations, kept current from the hub, with the
// search filter and the conversation whose chat is open. Lives as long as the
// process: a new sign-in's first load replaces the previous user's list.
//
// Records are shared with open chats, and this object is their one writer:
// lastMessage, unreadCount and isLocked change in place on them, and
// conversationChanged names each record that changed or was replaced, so an
// open chat follows its own. The lists themselves change in place too
// (nobody else holds them, so no copy is made): every change ends with
// stateChanged, and filteredChanged tells a list model which rows of
// `filtered` moved.
class ConversationListVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString searchText READ searchText NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(int totalUnread READ totalUnread NOTIFY totalUnreadChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)

public:
    ConversationListVM(ApiService &api, SignalRService &hub, AppSession &session, QObject *parent = nullptr);

    const ConversationListState &state() const { return m_state; }
    QString searchText() const { return m_state.searchText; }
    bool isLoading() const { return m_state.isLoading; }
    QString errorText() const { return m_state.error.value_or(QString()); }
    bool hasError() const { return m_state.error.has_value(); }
    int count() const { return int(m_state.conversations.size()); }
    // The sum of unreadCount over every conversation that is not muted (the
    // filter plays no part): the window's title and the taskbar badge.
    int totalUnread() const { return m_totalUnread; }

    // Where the user's muted conversations are kept; without one nothing is
    // muted. The application context sets it once.
    void setMutes(MuteStore *mutes);
    // Whether the signed-in user muted the conversation: it never notifies
    // and its unread count is left out of totalUnread.
    bool isMuted(const QString &conversationId) const;
    // Kept for the signed-in user; the card and the total follow.
    Q_INVOKABLE void setMuted(const QString &conversationId, bool muted);
    std::optional<QString> openConversationId() const { return m_openId; }
    // A silent reload that fails is tried again after these delays (the last
    // one repeats) until one succeeds: nobody sees its error, and the list
    // would otherwise stay behind the server.
    QList<int> silentRetryDelaysMs {1000, 2000, 5000, 10000, 30000};

    // Whether a reload (shown or silent) is on its way.
    bool isSyncing() const { return m_journal.isSyncing(); }

    // The first conversation with this id, or null.
    ConversationPtr find(const QString &id) const;

    QCoro::Task<> loadConversations(bool silent = false);
    Q_INVOKABLE void reload() { loadConversations(false); }
    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void markRead(const QString &id);
    // The unread count the last markRead of the conversation cleared, once:
    // a chat being opened learns what was new in it although the list was
    // marked read as the card was clicked. 0 when none was cleared since.
    int takeClearedUnread(const QString &id);
    void openConversation(const QString &id);
    void closeConversation(const QString &id);
    void addOrUpdateConversation(ConversationPtr conversation);
    void removeConversation(const QString &id);
    // Fails with the server's error; the list is then unchanged.
    QCoro::Task<> deleteConversation(QString id);
    // Fails with the server's error, or AppError "Không tải được nhóm trao đổi".
    QCoro::Task<ConversationPtr> joinSourceConversation(QString sourceType, QString sourceCode);
    // Null when the group was not created.
    QCoro::Task<ConversationPtr> createGroup(QString groupName, QStringList memberIds);
    // False when the hub refused it or could not be reached.
    QCoro::Task<bool> addMemberToGroup(QString conversationId, QString userId);

    static inline const QString kLoadFailed = QStringLiteral("Lỗi tải danh sách hội thoại");
    static inline const QString kJoinedNotLoaded = QStringLiteral("Không tải được nhóm trao đổi");

    // Whether a conversation's name matches a search text (trimmed,
    // lower-cased, plain substring).
    static bool matches(const ConversationDto &conversation, const QString &normalizedQuery);
    static QString normalizeQuery(const QString &searchText);

Q_SIGNALS:
    void stateChanged();
    // After stateChanged: how `filtered` changed, step by step.
    void filteredChanged(const ListChanges &changes);
    void totalUnreadChanged();
    // After stateChanged: the record with this id changed in place, or
    // find(id) is a new record (a reload, a newer copy from the server).
    void conversationChanged(const QString &id);
    // A message from the hub, after the list has taken it in (also in a
    // conversation the list does not hold yet).
    void messageArrived(const MessageDto &message);

private:
    void onMessageReceived(const MessageDto &message);
    void takeMessage(const MessageDto &message);
    void onMessageDeleted(const MessageDeletedNotice &notice);
    void onLockChanged(const LockNotice &notice);
    // addOrUpdateConversation before its record is announced.
    void placeConversation(ConversationPtr conversation);
    int indexOf(const QString &id) const;
    // The record changed in place: its rows in `filtered` are updated.
    void publishUpdated(const ConversationPtr &record);
    // Builds `filtered` again and tells the model to compare.
    // `sameRecords`: no record was replaced since the last publish, so the
    // model may follow the rows by record rather than by id.
    void refilterAll(bool sameRecords = false);
    void publish(const ListChanges &changes);
    using Change = ConversationJournal::Change;
    void journal(Change change) { m_journal.keep(std::move(change)); }
    // The index of conversations by id, rebuilt after a load.
    void reindex();
    void recountUnread();
    // What a conversation adds to totalUnread.
    int countedUnread(const ConversationDto &conversation) const;
    void onMutedChanged(const QString &userId, const QString &conversationId);
    void clearError() { m_state.error.reset(); }

    ApiService &m_api;
    SignalRService &m_hub;
    AppSession &m_session;
    QPointer<MuteStore> m_mutes;
    ConversationListState m_state;
    QString m_query; // normalized searchText
    std::optional<QString> m_openId;
    // The first record with each id: events find their conversation without
    // comparing every id of a long list.
    QHash<QString, ConversationPtr> m_byId;
    // Names lowered for searching, by record, with the name each was lowered
    // from: a keystroke lowers only names that changed since the last one.
    // Emptied whenever the list is loaded again; an entry goes with its record.
    struct LoweredName
    {
        QString name;
        QString lowered;
    };
    QHash<const ConversationDto *, LoweredName> m_loweredNames;
    bool matchesQuery(const ConversationDto &conversation);
    // Kept by each change, so an event costs nothing per conversation.
    int m_totalUnread = 0;
    int m_publishedUnread = 0;
    // What markRead cleared, by conversation, until takeClearedUnread.
    QHash<QString, int> m_clearedUnread;
    // The changes reloads in flight have not seen.
    ConversationJournal m_journal;
    // Silent reloads failed in a row, and whether one is to be tried again.
    int m_failedReloads = 0;
    bool m_retryPending = false;
};
