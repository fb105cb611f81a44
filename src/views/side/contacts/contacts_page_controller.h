#pragma once

#include "models/contact_dto.h"
#include "viewmodels/contacts_handle.h"
#include "views/side/contacts/direct_chat.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QSet>
#include <memory>

class AppToast;
class ContactRowsModel;
class CurrentUserVM;
class MainApp;
class OnlineUsersVM;

Q_MOC_INCLUDE("contact_rows_model.h")
Q_MOC_INCLUDE("main_app.h")
Q_MOC_INCLUDE("viewmodels/current_user_vm.h")
Q_MOC_INCLUDE("viewmodels/online_users_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")

// The contacts pane's behaviour: it holds the directory while the pane lives,
// loads it once the pane is made, passes the search text on, keeps the set
// of collapsed departments (which outlives any search), builds the display
// rows, and opens the direct conversation with a person who is tapped.
//
//     ContactsPageController {
//         source: App.contacts; onlineUsers: App.onlineUsers
//         currentUser: App.currentUser; mainApp: App.mainApp; toast: AppToast
//     }
//
// A scene or a benchmark hands in a directory of its own as `source`.
class ContactsPageController
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(OnlineUsersVM *onlineUsers READ onlineUsers WRITE setOnlineUsers NOTIFY collaboratorsChanged)
    Q_PROPERTY(CurrentUserVM *currentUser MEMBER m_currentUser NOTIFY collaboratorsChanged)
    Q_PROPERTY(MainApp *mainApp MEMBER m_mainApp NOTIFY collaboratorsChanged)
    Q_PROPERTY(AppToast *toast MEMBER m_toast NOTIFY collaboratorsChanged)
    Q_PROPERTY(ContactsSource *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(ContactRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString error READ error NOTIFY bodyChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    // What fills the pane under its header.
    enum class Body { Loading, Failed, Empty, List };
    Q_ENUM(Body)

    explicit ContactsPageController(QObject *parent = nullptr);
    ~ContactsPageController() override;

    OnlineUsersVM *onlineUsers() const;
    void setOnlineUsers(OnlineUsersVM *users);
    ContactsSource *source() const { return m_source; }
    void setSource(ContactsSource *source);
    ContactRowsModel *rows() const { return m_rows; }
    Body body() const { return m_body; }
    QString error() const { return m_error; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    const QSet<QString> &collapsedDepartments() const { return m_collapsed; }

    // A department heading's row: collapses the department or opens it again.
    Q_INVOKABLE void toggleDepartment(int row);
    Q_INVOKABLE void retry();
    // A person's row: opens the direct conversation with them, unless it is
    // the signed-in user's own entry. conversationOpened follows, or the
    // error toast.
    Q_INVOKABLE void openContact(int row);
    // Without a home layout to hand the conversation to: the conversation's
    // own screen.
    Q_INVOKABLE void openChatScreen(const QString &conversationId);

    static inline const QString kOpenFailed = direct_chat::kOpenFailed;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void collaboratorsChanged();
    void sourceChanged();
    void bodyChanged();
    void searchTextChanged();
    void conversationOpened(const QString &conversationId);

private:
    ContactsVM *contacts() const;
    void attach();
    void rebuild();
    void updateBody();
    QCoro::Task<> openChat(ContactDto contact);

    QPointer<OnlineUsersVM> m_onlineUsers;
    QPointer<CurrentUserVM> m_currentUser;
    QPointer<MainApp> m_mainApp;
    QPointer<AppToast> m_toast;
    QPointer<ContactsSource> m_source;
    std::shared_ptr<ContactsSource::Directory> m_directory;
    QMetaObject::Connection m_stateLink;
    ContactRowsModel *m_rows = nullptr;
    QSet<QString> m_collapsed;
    QString m_searchText;
    Body m_body = Body::Loading;
    QString m_error;
    bool m_complete = false;
};
