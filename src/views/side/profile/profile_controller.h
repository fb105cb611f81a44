#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

class AppToast;
class CurrentUserVM;
class DialogService;
class LoginVM;
class MainApp;

Q_MOC_INCLUDE("main_app.h")
Q_MOC_INCLUDE("viewmodels/current_user_vm.h")
Q_MOC_INCLUDE("viewmodels/login_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")
Q_MOC_INCLUDE("widgets/app/dialog_service.h")

// The account pane's behaviour: the signed-in user's name as the card shows
// it, the version line, the avatar change and the logout.
//
// The pane declares it with the objects it works with:
//
//     ProfileController {
//         currentUser: App.currentUser; login: App.login; mainApp: App.mainApp
//         dialogs: App.dialogs; toast: AppToast
//     }
class ProfileController
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(CurrentUserVM *currentUser READ currentUser WRITE setCurrentUser NOTIFY currentUserChanged)
    Q_PROPERTY(LoginVM *login MEMBER m_login NOTIFY collaboratorsChanged)
    Q_PROPERTY(MainApp *mainApp MEMBER m_mainApp NOTIFY collaboratorsChanged)
    Q_PROPERTY(DialogService *dialogs MEMBER m_dialogs NOTIFY collaboratorsChanged)
    Q_PROPERTY(AppToast *toast MEMBER m_toast NOTIFY collaboratorsChanged)
    // The session's display name; "-" when it is empty.
    Q_PROPERTY(QString displayName READ displayName NOTIFY currentUserChanged)
    // The session's display name as it stands, for the avatar: an empty name
    // draws the avatar's own "?", only the name label shows "-".
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY currentUserChanged)
    // "Phiên bản X (build N)"; empty until the pane has read it.
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY versionLineChanged)
    // A confirmed logout is under way; the tile ignores clicks meanwhile.
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY loggingOutChanged)

public:
    explicit ProfileController(QObject *parent = nullptr);

    CurrentUserVM *currentUser() const;
    void setCurrentUser(CurrentUserVM *currentUser);
    QString displayName() const;
    QString avatarName() const;
    QString versionLine() const { return m_versionLine; }
    bool loggingOut() const { return m_loggingOut; }

    // The "Ảnh đại diện" choice, then a new picture or the removal; nothing
    // while an upload runs.
    Q_INVOKABLE void changeAvatar();
    // Asks first; once confirmed the hub is disconnected, the session ends
    // (also when the server cannot be reached), the user's drafts are
    // forgotten and the login screen becomes the only route.
    Q_INVOKABLE void logout();

    static QString shownName(const QString &displayName);

    static inline const QString kLogoutTitle = QStringLiteral("Đăng xuất");
    static inline const QString kLogoutQuestion = QStringLiteral("Bạn có chắc muốn đăng xuất?");

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void currentUserChanged();
    void collaboratorsChanged();
    void versionLineChanged();
    void loggingOutChanged();

private:
    QCoro::Task<> runLogout();
    void setLoggingOut(bool loggingOut);

    QPointer<CurrentUserVM> m_currentUser;
    QPointer<LoginVM> m_login;
    QPointer<MainApp> m_mainApp;
    QPointer<DialogService> m_dialogs;
    QPointer<AppToast> m_toast;
    QString m_versionLine;
    bool m_loggingOut = false;
};
