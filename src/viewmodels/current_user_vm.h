#pragma once

#include "models/wire_enums.h"
#include "platform/image_picker.h"
#include "services/upload_source.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <optional>

class ApiService;
class AppSession;

struct CurrentUserState
{
    OnlineStatus status = OnlineStatus::online; // always online while signed in
    QString avatarUrl; // empty for none
    bool isUploading = false;
};

// The signed-in user's avatar: shown everywhere, changed by uploading a new
// picture, removed locally. Outlives sign-out; each sign-in calls
// reSyncAvatar.
class CurrentUserVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY stateChanged)
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY stateChanged)

public:
    CurrentUserVM(ApiService &api, AppSession &session, QObject *parent = nullptr);

    const CurrentUserState &state() const { return m_state; }
    QString avatarUrl() const { return m_state.avatarUrl; }
    bool isUploading() const { return m_state.isUploading; }
    // Who is signed in (the session's; the screens read it from here).
    QString userId() const;
    QString displayName() const;

    // Lets the user pick a picture (at most kMaxWidth wide); absent when cancelled.
    std::function<QCoro::Task<std::optional<UploadSource>>(ImageSource source)> pickImage;
    // Forgets a picture address in the image cache.
    std::function<QCoro::Task<>(QString url)> evictImage;
    // Milliseconds since 1970 for the cache-busting parameter.
    std::function<qint64()> nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };

    Q_INVOKABLE void reSyncAvatar();
    // True when the avatar was changed; false when cancelled or failed.
    QCoro::Task<bool> pickAndUpload(ImageSource source);
    QCoro::Task<> removeAvatar();

    // The address to show for a returned avatar address: the same address as
    // before gets "t=<ms>" so no cached picture is shown.
    static QString shownAddress(const QString &returned, const QString &current, qint64 nowMs);

    static constexpr int kMaxWidth = 512;
    static inline const QString kUpdateFailed = QStringLiteral("Cập nhật ảnh đại diện thất bại");

Q_SIGNALS:
    void stateChanged();

private:
    void publish(QString avatarUrl, bool isUploading);

    ApiService &m_api;
    AppSession &m_session;
    CurrentUserState m_state;
};
