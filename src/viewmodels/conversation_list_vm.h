#pragma once

#include "list_change.h"
#include "models/conversation_dto.h"
#include "services/hub_notices.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

class ApiService;
class AppSession;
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

// A failure that is not the server's: its text is shown after "Lỗi: ".
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }
    const QString &message() const { return m_message; }
    QString toString() const { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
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
    // The sum of unreadCount over every conversation (the filter plays no part).
    int totalUnread() const { return m_totalUnread; }
    std::optional<QString> openConversationId() const { return m_openId; }
    // A silent reload that fails is tried again after these delays (the last
    // one repeats) until one succeeds: nobody sees its error, and the list
    // would otherwise stay behind the server.
    QList<int> silentRetryDelaysMs {1000, 2000, 5000, 10000, 30000};

    // Whether a reload (shown or silent) is on its way.
    bool isSyncing() const { return !m_loadsInFlight.isEmpty(); }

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

private:
    // A change the hub or the user made to the list. While a reload is on its
    // way, each is kept: the answer may have been made before any of them,
    // so they are applied again on top of it (see replay).
    struct Change
    {
        enum Kind { Message, MessageDeleted, Lock, Place, Remove, Read };
        Kind kind = Message;
        quint64 number = 0; // in the order they happened
        QString conversationId {};
        std::optional<MessageDto> message {}; // Message
        bool countsUnread = false; // Message: unread for us when it came
        QString messageId {}; // MessageDeleted
        bool locked = false; // Lock
        ConversationPtr record {}; // Place: a copy of the record as it came
    };
    // Keeps a change while a reload is on its way.
    void journal(Change change);
    // Applies every kept change from `first` on to the freshly loaded list
    // (conversations and the index; nothing published). Each is applied so
    // that an answer which already holds it is not changed twice.
    void replay(quint64 first);
    // A reload that started at change `first` is over.
    void finishLoad(quint64 first);

    void onMessageReceived(const MessageDto &message);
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
    // The index of conversations by id, rebuilt after a load.
    void reindex();
    void recountUnread();
    void clearError() { m_state.error.reset(); }

    ApiService &m_api;
    SignalRService &m_hub;
    AppSession &m_session;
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
    // The number the next change gets.
    quint64 m_nextChange = 0;
    // The changes a reload in flight has not seen, oldest first.
    QList<Change> m_journal;
    // For each reload in flight, the first change it has not seen.
    QList<quint64> m_loadsInFlight;
    // The first change not seen by the newest answer applied: an answer
    // started before it is older and is dropped.
    quint64 m_appliedLoad = 0;
    // Silent reloads failed in a row, and whether one is to be tried again.
    int m_failedReloads = 0;
    bool m_retryPending = false;
};

// The id of the conversation shown in the desktop chat pane, written by the
// home layout.
class SelectedConversationVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)

public:
    using QObject::QObject;
    std::optional<QString> value() const { return m_value; }
    QString conversationId() const { return m_value.value_or(QString()); }
    void setValue(std::optional<QString> value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }
    void setConversationId(const QString &id) { setValue(id.isEmpty() ? std::nullopt : std::optional(id)); }
    Q_INVOKABLE void clear() { setValue(std::nullopt); }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_value;
};
