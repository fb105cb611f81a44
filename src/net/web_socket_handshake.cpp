/*
 * Composes the text of the upgrade request and judges the head that comes back.
 * makeUpgradeRequest() draws a random key and returns the request together with the accept value
 * that acceptFor() derives from it; the caller keeps that value and hands it to
 * checkUpgradeAnswer() with the received head. The checks go from the status line to the header
 * syntax and then to single headers, and the first one that fails supplies the message. No state
 * is kept between calls.
 */
#include "net/web_socket_handshake.h"

#include "net/http_head.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace net::websocket {

namespace {

// Chained arg() calls fill the lowest marker first, so the detail has to be given before the
// status.
const QString kUpgradeInvalid = u"The server's answer to the WebSocket upgrade is invalid: %1 (HTTP %2)"_s;

// The values of a header, repeated ones joined as one list. The lines have
// been checked by wellFormedHeaders().
QByteArray headerValue(const QList<QByteArray> &lines, QByteArrayView name)
{
    QByteArray value;
    // The first line is the status line. split() yields at least one element, so sliced(1) is
    // valid even for an empty head.
    for (const QByteArray &line : lines.sliced(1)) {
        const qsizetype colon = line.indexOf(':');
        // first() needs a colon position of at least 0, hence the check that must come before.
        if (QByteArrayView(line).first(colon).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // "Connection: keep-alive" followed by "Connection: Upgrade" gives "keep-alive,Upgrade",
        // which hasToken() can split again. A header that is compared whole fails when repeated:
        // "websocket,websocket" is not "websocket".
        if (!value.isEmpty())
            value += ',';
        value += line.mid(colon + 1).trimmed();
    }
    return value;
}

// Every header line is a token, a colon right after it, and a value. White
// space before the colon, a folded line or a line without a colon are
// refused: lenient readers disagree about what they mean, and a server that
// sends them is broken or trying something.
bool wellFormedHeaders(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines.sliced(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || !http_head::isValidHeaderName(QByteArrayView(line).first(colon)))
            return false;
    }
    return true;
}

// A status code is exactly three digits.
std::optional<int> statusCode(QByteArrayView text)
{
    if (text.size() != 3)
        return std::nullopt;
    int status = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // "101" builds up as 1, 10, 101; with three digits the result stays at or below 999.
        status = status * 10 + (c - '0');
    }
    return status;
}

bool hasToken(const QByteArray &list, QByteArrayView token)
{
    // Whole items are compared, so "keep-alive, Upgrade" contains "upgrade" while "upgrades" does
    // not.
    for (const QByteArray &item : list.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

std::optional<int> answerStatus(const QByteArray &head)
{
    const qsizetype end = head.indexOf('\n');
    QByteArray line = end < 0 ? head : head.first(end);
    if (line.endsWith('\r'))
        line.chop(1);
    // "HTTP/1.1 101 Switching Protocols" has "101" as its second part, and the reason phrase may
    // be absent. Two spaces after the version make that part empty, so no status is found.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 2 || !parts.first().startsWith("HTTP/"))
        return std::nullopt;
    return statusCode(parts.at(1));
}

QString checkUpgradeAnswer(const QByteArray &head, const QByteArray &expectedAccept)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    const std::optional<int> status = answerStatus(head);
    if (!status)
        return u"The server's answer to the WebSocket upgrade could not be read"_s;
    // Tested before the header lines, so a refusal such as 401 is reported with its status even
    // when its headers are malformed.
    if (*status != 101)
        return u"The server refused the WebSocket upgrade (HTTP %1)"_s.arg(*status);
    if (!wellFormedHeaders(lines))
        return kUpgradeInvalid.arg(u"a malformed header line"_s).arg(*status);
    if (headerValue(lines, "Upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
        return kUpgradeInvalid.arg(u"no \"Upgrade: websocket\" header"_s).arg(*status);
    if (!hasToken(headerValue(lines, "Connection"), "upgrade"))
        return kUpgradeInvalid.arg(u"no \"Connection: Upgrade\" header"_s).arg(*status);
    // Base64 is case-sensitive, so this comparison is exact, unlike the two above.
    if (headerValue(lines, "Sec-WebSocket-Accept") != expectedAccept)
        return kUpgradeInvalid.arg(u"wrong Sec-WebSocket-Accept"_s).arg(*status);
    // We offer neither; a server that picks one anyway speaks something else.
    if (!headerValue(lines, "Sec-WebSocket-Extensions").isEmpty())
        return kUpgradeInvalid.arg(u"an extension we did not offer"_s).arg(*status);
    if (!headerValue(lines, "Sec-WebSocket-Protocol").isEmpty())
        return kUpgradeInvalid.arg(u"a subprotocol we did not offer"_s).arg(*status);
    return {};
}

QByteArray acceptFor(const QByteArray &key)
{
    // The key is hashed as its base64 text, not as the 16 bytes behind it.
    return QCryptographicHash::hash(
        QByteArray(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"), QCryptographicHash::Sha1)
        .toBase64();
}

std::optional<UpgradeRequest> makeUpgradeRequest(const QNetworkRequest &request)
{
    const QUrl url = request.url();
    const int defaultPort = url.scheme().compare(u"wss"_s, Qt::CaseInsensitive) == 0 ? 443 : 80;

    quint32 nonce[4];
    QRandomGenerator::system()->fillRange(nonce);
    // Four 32-bit words are 16 bytes, which become 24 base64 characters.
    const QByteArray key = QByteArray(reinterpret_cast<const char *>(nonce), sizeof nonce).toBase64();

    const QByteArray target = http_head::requestTarget(url);
    const QByteArray host = http_head::hostHeader(url, defaultPort);

    QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
        "\r\nSec-WebSocket-Version: 13\r\n";
    for (const QByteArray &name : request.rawHeaderList()) {
        const QByteArray value = request.rawHeader(name);
        // One bad header refuses the whole request; it is not skipped, so the caller never sends a
        // request that lacks it.
        if (!http_head::isValidHeaderName(name) || !http_head::isValidHeaderValue(value))
            return std::nullopt;
        head += name + ": " + value + "\r\n";
    }
    head += "\r\n";
    return UpgradeRequest {head, acceptFor(key)};
}

} // namespace net::websocket
