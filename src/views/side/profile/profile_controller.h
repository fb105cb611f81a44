#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

class AppContext;

// The account pane's behaviour: the signed-in user's name as the card shows
// it, the version line, the avatar change and the logout.
//
// The pane declares it with the application's objects:
// `ProfileController { app: App }`.
class ProfileController
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(AppContext *app READ app WRITE setApp NOTIFY appChanged)
    // The session's display name; "-" when it is empty.
    Q_PROPERTY(QString displayName READ displayName NOTIFY appChanged)
    // The session's display name as it stands, for the avatar: an empty name
    // draws the avatar's own "?", only the name label shows "-".
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY appChanged)
    // "Phiên bản X (build N)"; empty until the pane has read it.
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY versionLineChanged)
    // A confirmed logout is under way; the tile ignores clicks meanwhile.
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY loggingOutChanged)

public:
    explicit ProfileController(QObject *parent = nullptr);

    AppContext *app() const { return m_app; }
    void setApp(AppContext *app);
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
    void appChanged();
    void versionLineChanged();
    void loggingOutChanged();

private:
    QCoro::Task<> runLogout();
    void setLoggingOut(bool loggingOut);

    QPointer<AppContext> m_app;
    QString m_versionLine;
    bool m_loggingOut = false;
};
