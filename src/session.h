#pragma once

#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <boost/json/object.hpp>
#include <functional>
#include <memory>
#include <optional>

// The signed-in user's tokens and identity. The tokens persist in the secure
// store, the identity in the preferences. Several running copies of the client
// may share those stores; `clear()` and `reloadTokensSavedByOtherTab()` are
// written so one copy never wipes or ignores what another has saved.
class AppSession
{
public:
    AppSession() = default;
    AppSession(std::shared_ptr<SecureStore> secure, std::shared_ptr<Preferences> prefs);

    // The one session of the process. Its stores are attached in main().
    static AppSession &current();

    void attachStores(std::shared_ptr<SecureStore> secure, std::shared_ptr<Preferences> prefs);
    // The preferences store attached in main() (null before), for the other
    // per-user settings of the client.
    std::shared_ptr<Preferences> preferences() const { return m_prefs; }

    QString accessToken;
    QString refreshToken;
    QString userId;
    QString displayName;
    QString avatarUrl;
    QString persistedAccessToken;
    QString persistedRefreshToken;

    bool hasAccessToken() const { return !accessToken.isEmpty(); }
    // True from 60 seconds before the token's "exp" claim, and for any token
    // without a readable integer "exp".
    bool isAccessTokenExpired() const;

    QCoro::Task<> save();
    QCoro::Task<> clear();
    QCoro::Task<bool> restore();
    QCoro::Task<bool> reloadTokensSavedByOtherTab();

    // The clock used for expiry; replaceable in tests.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    static inline const QString kAccessToken = QStringLiteral("accessToken");
    static inline const QString kRefreshToken = QStringLiteral("refreshToken");
    static inline const QString kUserId = QStringLiteral("userId");
    static inline const QString kDisplayName = QStringLiteral("displayName");
    static inline const QString kAvatarUrl = QStringLiteral("avatarUrl");

private:
    QCoro::Task<> migrateFromPrefs();
    void clearFields();

    std::shared_ptr<SecureStore> m_secure;
    std::shared_ptr<Preferences> m_prefs;
};

namespace jwt {

// The JSON object in the middle part of a three-part token, or absent when the
// token has no readable payload. Never throws.
std::optional<boost::json::object> tokenPayload(const QString &token);

// The "exp" claim when it is a JSON integer.
std::optional<qint64> expiry(const QString &token);

// The "username" claim when it is a string.
std::optional<QString> username(const QString &token);

} // namespace jwt
