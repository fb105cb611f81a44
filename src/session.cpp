/*
 * Keeps the signed-in user's tokens and identity in memory and in step with two stores, and reads
 * claims out of the tokens. restore() fills the fields at start, after moving tokens left in the
 * preferences to the secure store; save() and clear() carry changes back. The persisted pair
 * remembers which tokens this copy last read from or wrote to the secure store, which is how it
 * notices its own changes and those of another copy. Stores must be attached before any of these
 * calls.
 */
#include "session.h"

#include <QByteArray>
#include <QStringDecoder>
#include <boost/json/parse.hpp>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace jwt {

// The first and third parts are only counted, so the claims are read, not verified.
std::optional<boost::json::object> tokenPayload(const QString &token)
{
    const QList<QStringView> parts = QStringView(token).split(u'.');
    if (parts.size() != 3)
        return std::nullopt;

    QByteArray middle = parts[1].toLatin1();
    // Tokens leave out the base64 padding; a part of 6 characters is filled up to 8.
    while (middle.size() % 4 != 0)
        middle.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        middle, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;

    // Must be well-formed UTF-8 before it is read as JSON.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Converting to QString runs the decoder, so hasError() means something only afterwards.
    // Stateless makes a sequence cut off at the end an error instead of a wait for more input.
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;

    boost::system::error_code ec;
    const std::string bytes = text.toStdString();
    // With the error code, malformed JSON, including empty text, is reported in ec instead of
    // thrown.
    boost::json::value value = boost::json::parse(bytes, ec);
    if (ec || !value.is_object())
        return std::nullopt;
    return std::move(value.as_object());
}

std::optional<qint64> expiry(const QString &token)
{
    const auto payload = tokenPayload(token);
    if (!payload)
        return std::nullopt;
    const auto *exp = payload->if_contains("exp");
    if (!exp)
        return std::nullopt;
    if (exp->is_int64())
        return exp->get_int64();
    // An unsigned integer above int64 is a date so far away it never expires.
    if (exp->is_uint64())
        return std::numeric_limits<qint64>::max();
    // A fraction, a string or another type counts as no expiry, which isAccessTokenExpired()
    // treats as expired.
    return std::nullopt;
}

std::optional<QString> username(const QString &token)
{
    const auto payload = tokenPayload(token);
    if (!payload)
        return std::nullopt;
    const auto *claim = payload->if_contains("username");
    if (!claim || !claim->is_string())
        return std::nullopt;
    const auto &s = claim->get_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace jwt

AppSession::AppSession(std::shared_ptr<SecureStore> secure, std::shared_ptr<Preferences> prefs)
    : m_secure(std::move(secure))
    , m_prefs(std::move(prefs))
{ }

AppSession &AppSession::current()
{
    static AppSession session;
    return session;
}

void AppSession::attachStores(std::shared_ptr<SecureStore> secure, std::shared_ptr<Preferences> prefs)
{
    m_secure = std::move(secure);
    m_prefs = std::move(prefs);
}

bool AppSession::isAccessTokenExpired() const
{
    const auto exp = jwt::expiry(accessToken);
    if (!exp)
        return true;
    const qint64 nowMs = now().toMSecsSinceEpoch();
    // Compare in milliseconds without overflowing for far-future claims.
    constexpr qint64 maxSeconds = std::numeric_limits<qint64>::max() / 1000;
    // Handles the int64 maximum that expiry() gives for huge claims; multiplied by 1000 it would
    // overflow.
    if (*exp >= maxSeconds)
        return false;
    if (*exp <= -maxSeconds)
        return true;
    // An "exp" of 1000 is 1,000,000 ms, so the token counts as expired once the clock is past
    // 940,000 ms.
    return *exp * 1000 < nowMs + 60'000;
}

// Touches memory only. The persisted pair goes too, so a later save() without tokens sees no
// difference and leaves the secure store alone.
void AppSession::clearFields()
{
    accessToken.clear();
    refreshToken.clear();
    userId.clear();
    displayName.clear();
    avatarUrl.clear();
    persistedAccessToken.clear();
    persistedRefreshToken.clear();
}

QCoro::Task<> AppSession::save()
{
    if (accessToken != persistedAccessToken || refreshToken != persistedRefreshToken) {
        // Copies: the fields may change while the store is busy.
        const QString access = accessToken;
        const QString refresh = refreshToken;
        co_await m_secure->write(kAccessToken, access);
        co_await m_secure->write(kRefreshToken, refresh);
        // Set only after both writes, so if one throws the difference remains and the next save()
        // tries again. Tokens changed in the meantime differ from these copies and are written
        // next time as well.
        persistedAccessToken = access;
        persistedRefreshToken = refresh;
    }
    m_prefs->setValue(kUserId, userId);
    m_prefs->setValue(kDisplayName, displayName);
    m_prefs->setValue(kAvatarUrl, avatarUrl);
}

QCoro::Task<> AppSession::clear()
{
    // Must be taken before clearFields() empties it. It is the token last known to be in the
    // store, which refreshToken need not be.
    const QString remembered = persistedRefreshToken;
    // Signed out for every reader before the first storage access.
    clearFields();

    const QString stored = (co_await m_secure->read(kRefreshToken)).value_or(QString());
    if (!stored.isEmpty() && stored != remembered)
        co_return; // another copy of the client saved a newer session: keep it

    co_await m_secure->remove(kAccessToken);
    co_await m_secure->remove(kRefreshToken);
    m_prefs->remove(kUserId);
    m_prefs->remove(kDisplayName);
    m_prefs->remove(kAvatarUrl);
}

QCoro::Task<> AppSession::migrateFromPrefs()
{
    const auto legacyAccess = m_prefs->value(kAccessToken);
    const auto legacyRefresh = m_prefs->value(kRefreshToken);
    if (!legacyAccess && !legacyRefresh)
        co_return;

    if (legacyAccess && !legacyAccess->isEmpty()) {
        const QString secureAccess = (co_await m_secure->read(kAccessToken)).value_or(QString());
        // Old tokens are copied only into an empty place, so they cannot overwrite a newer
        // session.
        if (secureAccess.isEmpty()) {
            co_await m_secure->write(kAccessToken, *legacyAccess);
            co_await m_secure->write(kRefreshToken, legacyRefresh.value_or(QString()));
        }
    }
    // Removed after the secure writes, so a write that throws leaves the old values in place.
    m_prefs->remove(kAccessToken);
    m_prefs->remove(kRefreshToken);
}

QCoro::Task<bool> AppSession::restore()
{
    m_prefs->reload();
    co_await migrateFromPrefs();

    const QString access = (co_await m_secure->read(kAccessToken)).value_or(QString());
    const QString refresh = (co_await m_secure->read(kRefreshToken)).value_or(QString());
    // Field and persisted value are set together, so the next save() does not write the same
    // tokens back.
    accessToken = persistedAccessToken = access;
    refreshToken = persistedRefreshToken = refresh;
    if (accessToken.isEmpty())
        co_return false;

    if (m_prefs->contains(kUserId)) {
        userId = m_prefs->value(kUserId).value_or(QString());
        displayName = m_prefs->value(kDisplayName).value_or(QString());
        avatarUrl = m_prefs->value(kAvatarUrl).value_or(QString());
        co_return true;
    }
    // Tokens without a stored user id are no usable session. The persisted token was just read, so
    // clear() removes the stored pair unless another copy has replaced it since.
    co_await clear();
    co_return false;
}

QCoro::Task<bool> AppSession::reloadTokensSavedByOtherTab()
{
    const QString storedRefresh = (co_await m_secure->read(kRefreshToken)).value_or(QString());
    // Empty means nobody is signed in there; an equal token means nothing new was saved.
    if (storedRefresh.isEmpty() || storedRefresh == refreshToken)
        co_return false;
    const QString storedAccess = (co_await m_secure->read(kAccessToken)).value_or(QString());

    const auto mine = jwt::username(accessToken);
    const auto theirs = jwt::username(storedAccess);
    // Tokens are taken over only for the same username, since the identity fields stay as they
    // are. A missing name on either side also refuses.
    if (!mine || mine != theirs)
        co_return false;

    accessToken = persistedAccessToken = storedAccess;
    refreshToken = persistedRefreshToken = storedRefresh;
    co_return true;
}
