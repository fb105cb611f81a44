/*
 * Issues and checks signed access tokens and password hashes. issue() joins header, payload and
 * signature with dots, and verify() recomputes the signature with the same m_key before it reads a
 * claim. hashPassword() writes the salt and iteration count beside the hash, so verifyPassword()
 * can repeat the derivation from the stored string alone. Both checks compare through
 * constantTimeEquals().
 */
#include "auth_tokens.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

namespace {
// This alphabet has no dot, so verify() can split a token on '.' into exactly three parts.
constexpr auto b64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray sign(const QByteArray &key, const QByteArray &input)
{
    return QMessageAuthenticationCode::hash(input, key, QCryptographicHash::Sha256);
}
} // namespace

QByteArray randomToken(int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(out.begin(), out.end());
    return out.toBase64(b64url);
}

// Hashes the token text as given, without a salt, so the same token yields the same 64 hex digits
// and can be looked up by them.
QString tokenDigest(const QByteArray &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // The loop has no early exit, so the time it takes does not tell how many leading bytes match.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

TokenSigner::TokenSigner()
{
    m_key.resize(32);
    QRandomGenerator::system()->generate(m_key.begin(), m_key.end());
}

QByteArray TokenSigner::issue(const AccessClaims &claims) const
{
    const QByteArray header = QJsonDocument(QJsonObject {{u"alg"_s, u"HS256"_s}, {u"typ"_s, u"JWT"_s}})
                                  .toJson(QJsonDocument::Compact)
                                  .toBase64(b64url);
    // The random jti makes two tokens differ even when they carry the same claims and are issued
    // in the same second.
    const QJsonObject body {
        {u"sub"_s, QString::number(claims.userId)},
        {u"username"_s, claims.username},
        {u"sid"_s, QString::number(claims.sessionId)},
        {u"iat"_s, QDateTime::currentSecsSinceEpoch()},
        {u"exp"_s, claims.expiresAt},
        {u"jti"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)},
    };
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact).toBase64(b64url);
    const QByteArray input = header + '.' + payload;
    return input + '.' + sign(m_key, input).toBase64(b64url);
}

bool TokenSigner::verify(const QByteArray &token, AccessClaims *claims) const
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || token.size() > 4096)
        return false;
    const QByteArray input = parts[0] + '.' + parts[1];
    const auto signature = QByteArray::fromBase64Encoding(parts[2], b64url);
    // The signature is checked first, so header and payload are parsed only after they are known
    // to be signed with this key.
    if (!signature || !constantTimeEquals(*signature, sign(m_key, input)))
        return false;
    const auto header = QByteArray::fromBase64Encoding(parts[0], b64url);
    const auto payload = QByteArray::fromBase64Encoding(parts[1], b64url);
    if (!header || !payload)
        return false;
    const QJsonObject head = QJsonDocument::fromJson(*header).object();
    if (head.value(u"alg"_s).toString() != u"HS256"_s)
        return false;
    const QJsonObject body = QJsonDocument::fromJson(*payload).object();
    // A missing exp reads as 0 and so counts as expired. With exp 1000 the token passes at 999 and
    // fails at 1000.
    const qint64 exp = body.value(u"exp"_s).toInteger(0);
    if (exp <= QDateTime::currentSecsSinceEpoch())
        return false;
    bool okUser = false;
    bool okSession = false;
    // The claims are filled before the ids are judged, so the caller may use them only when the
    // result is true.
    claims->userId = body.value(u"sub"_s).toString().toLongLong(&okUser);
    claims->sessionId = body.value(u"sid"_s).toString().toLongLong(&okSession);
    claims->username = body.value(u"username"_s).toString();
    claims->expiresAt = exp;
    return okUser && okSession;
}

QString hashPassword(const QString &password, int iterations)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
    // Standard Base64 never contains '$', so the string splits back into four fields.
    return QString(u"pbkdf2-sha256$"_s + QString::number(iterations) + u'$' +
        QString::fromLatin1(salt.toBase64()) + u'$' + QString::fromLatin1(hash.toBase64()));
}

bool verifyPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != u"pbkdf2-sha256"_s)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The cap bounds the work that one stored string can ask for.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, expected.size());
    return constantTimeEquals(actual, expected);
}

} // namespace devserver
