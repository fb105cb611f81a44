#pragma once

#include "conversation_info.h"
#include "info_member_model.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>

class ApiService;
class AppToast;
class ChatVM;
class ConversationListVM;
class CurrentUserVM;
class DialogService;
class OnlineUsersVM;

Q_MOC_INCLUDE("services/api_service.h")
Q_MOC_INCLUDE("viewmodels/chat_vm.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_vm.h")
Q_MOC_INCLUDE("viewmodels/current_user_vm.h")
Q_MOC_INCLUDE("viewmodels/online_users_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")
Q_MOC_INCLUDE("widgets/app/dialog_service.h")

// What the conversation information panel decides for one conversation: the
// header, the member sections with the actions the signed-in user is
// offered, the pictures, files and links of the loaded messages, and the
// group actions with their confirmations and error toasts. The panel declares
// one and hands it its collaborators:
//
//     ConversationInfoController {
//         conversations: App.conversations; onlineUsers: App.onlineUsers
//         currentUser: App.currentUser; dialogs: App.dialogs; api: App.api
//         toast: AppToast; conversationId: view.conversationId; chat: handle.chat
//     }
//
// The conversation is the list's entry with that id, followed so that a
// rename or a member change shows at once; the media follow the chat's
// loaded messages. Nothing here outlives the panel: every flow checks after
// each wait that the controller still exists before it shows a toast or
// tells the panel's owner anything.
class ConversationInfoController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ConversationListVM *conversations READ conversations WRITE setConversations NOTIFY
            collaboratorsChanged)
    Q_PROPERTY(OnlineUsersVM *onlineUsers READ onlineUsers WRITE setOnlineUsers NOTIFY collaboratorsChanged)
    Q_PROPERTY(CurrentUserVM *currentUser READ currentUser WRITE setCurrentUser NOTIFY collaboratorsChanged)
    Q_PROPERTY(DialogService *dialogs MEMBER m_dialogs NOTIFY collaboratorsChanged)
    Q_PROPERTY(ApiService *api MEMBER m_api NOTIFY collaboratorsChanged)
    Q_PROPERTY(AppToast *toast MEMBER m_toast NOTIFY collaboratorsChanged)
    Q_PROPERTY(
        QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(ChatVM *chat READ chat WRITE setChat NOTIFY chatChanged)

    Q_PROPERTY(QString name READ name NOTIFY conversationChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY conversationChanged)
    Q_PROPERTY(bool showsMembers READ showsMembers NOTIFY conversationChanged)
    Q_PROPERTY(bool showsRename READ showsRename NOTIFY conversationChanged)
    Q_PROPERTY(bool showsAddMembers READ showsAddMembers NOTIFY conversationChanged)
    Q_PROPERTY(bool showsLeave READ showsLeave NOTIFY conversationChanged)
    Q_PROPERTY(QString adminsLabel READ adminsLabel NOTIFY conversationChanged)
    Q_PROPERTY(QString membersLabel READ membersLabel NOTIFY conversationChanged)
    Q_PROPERTY(InfoMemberModel *admins READ admins CONSTANT)
    Q_PROPERTY(InfoMemberModel *ordinary READ ordinary CONSTANT)

    Q_PROPERTY(bool showsMedia READ showsMedia NOTIFY mediaChanged)
    Q_PROPERTY(QString photosLabel READ photosLabel NOTIFY mediaChanged)
    Q_PROPERTY(QString filesLabel READ filesLabel NOTIFY mediaChanged)
    Q_PROPERTY(QString linksLabel READ linksLabel NOTIFY mediaChanged)
    // Each entry {url}; at most 12.
    Q_PROPERTY(QVariantList photos READ photos NOTIFY mediaChanged)
    // Each entry {fileName, contentType, url}; at most 10.
    Q_PROPERTY(QVariantList files READ files NOTIFY mediaChanged)
    // The link texts; at most 10.
    Q_PROPERTY(QStringList links READ links NOTIFY mediaChanged)

public:
    explicit ConversationInfoController(QObject *parent = nullptr);
    ~ConversationInfoController() override;

    // Asks the user for people to add: (title, confirm label, user ids never
    // offered). Nothing when the user cancelled. Unset, the member picker
    // dialog asks.
    using MemberPicker = std::function<QCoro::Task<std::optional<QList<MemberDto>>>(
        QString title, QString confirmLabel, QSet<QString> excludedUserIds)>;
    MemberPicker pickMembers;
    // Hands an address to the system; false when nothing was opened.
    std::function<bool(const QUrl &)> urlOpener;

    ConversationListVM *conversations() const;
    void setConversations(ConversationListVM *conversations);
    OnlineUsersVM *onlineUsers() const;
    void setOnlineUsers(OnlineUsersVM *users);
    CurrentUserVM *currentUser() const;
    void setCurrentUser(CurrentUserVM *user);
    QString conversationId() const { return m_conversationId; }
    void setConversationId(const QString &id);
    ChatVM *chat() const;
    void setChat(ChatVM *chat);

    // The record shown: the list's entry, else the last one known.
    ConversationPtr conversation() const { return m_record; }
    const conversation_info::Media &media() const { return m_media; }

    QString name() const;
    QString avatarUrl() const;
    bool showsMembers() const { return m_offered.members; }
    bool showsRename() const { return m_offered.rename; }
    bool showsAddMembers() const { return m_offered.addMembers; }
    bool showsLeave() const { return m_offered.leave; }
    QString adminsLabel() const;
    QString membersLabel() const;
    InfoMemberModel *admins() const { return m_admins; }
    InfoMemberModel *ordinary() const { return m_ordinary; }

    bool showsMedia() const { return !m_media.isEmpty(); }
    QString photosLabel() const;
    QString filesLabel() const;
    QString linksLabel() const;
    QVariantList photos() const;
    QVariantList files() const;
    QStringList links() const { return m_media.links; }

    // The search row: the panel's owner opens the chat's search.
    Q_INVOKABLE void startSearch() { Q_EMIT searchRequested(); }
    Q_INVOKABLE void rename();
    Q_INVOKABLE void addMembers();
    Q_INVOKABLE void grantAdmin(const QString &userId);
    Q_INVOKABLE void removeMember(const QString &userId);
    Q_INVOKABLE void leave();
    Q_INVOKABLE void openUrl(const QString &url);

Q_SIGNALS:
    void collaboratorsChanged();
    void conversationIdChanged();
    void chatChanged();
    void conversationChanged();
    void mediaChanged();
    void searchRequested();
    // The user has left the group; the panel's owner closes the conversation.
    void leftGroup();

private:
    void followList();
    void followChat();
    void refreshConversation(bool force = false);
    void refreshMembers();
    void scheduleMedia();
    void refreshMedia();
    std::optional<MemberDto> memberById(const QString &userId) const;
    QString selfId() const;
    QSet<QString> onlineIds() const;
    void showError(const QString &text);

    QCoro::Task<> runRename();
    QCoro::Task<> runAddMembers();
    QCoro::Task<> runGrant(QString userId);
    QCoro::Task<> runRemove(QString userId);
    QCoro::Task<> runLeave();

    QPointer<ConversationListVM> m_conversations;
    QPointer<OnlineUsersVM> m_onlineUsers;
    QPointer<CurrentUserVM> m_currentUser;
    QPointer<DialogService> m_dialogs;
    QPointer<ApiService> m_api;
    QPointer<AppToast> m_toast;
    QString m_conversationId;
    QPointer<ChatVM> m_chat;
    ConversationPtr m_record;
    conversation_info::Offered m_offered;
    bool m_canManage = false;
    InfoMemberModel *m_admins;
    InfoMemberModel *m_ordinary;
    conversation_info::Media m_media;
    bool m_mediaPending = false;
    QList<QMetaObject::Connection> m_listLinks;
    QList<QMetaObject::Connection> m_chatLinks;
};
