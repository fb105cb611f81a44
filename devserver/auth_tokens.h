#pragma once

#include <QByteArray>
#include <QString>

namespace devserver {

struct AccessClaims
{
    qint64 userId = 0;
    QString username;
    qint64 sessionId = 0;
    qint64 expiresAt = 0; // seconds since the epoch
};

// HS256 JSON Web Tokens signed with a key drawn at random when the server starts, so tokens of
// an earlier run are refused and the client has to refresh.
class TokenSigner
{
public:
    TokenSigner();

    QByteArray issue(const AccessClaims &claims) const;
    // Checks the header, the signature and "exp"; returns false for anything else.
    bool verify(const QByteArray &token, AccessClaims *claims) const;

private:
    QByteArray m_key;
};

// PBKDF2-HMAC-SHA256 with a random 16-byte salt, stored as "pbkdf2-sha256$iterations$salt$hash".
QString hashPassword(const QString &password, int iterations);
bool verifyPassword(const QString &password, const QString &stored);

// 32 random bytes, base64url: refresh tokens, upload ids, file ids.
QByteArray randomToken(int bytes = 32);
// Refresh and SSO tokens are kept only as SHA-256 digests.
QString tokenDigest(const QByteArray &token);
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace devserver
