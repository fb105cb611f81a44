/*
 * Derives the request target and Host value from a URL and checks header names and values. The
 * builders do not call the checks; StreamingRequest runs them on the results before it sends the
 * head.
 */
#include "net/http_head.h"

#include <QUrl>

namespace http_head {

QByteArray requestTarget(const QUrl &url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    // An empty query still counts: "/a?" keeps its question mark.
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return target;
}

QByteArray hostHeader(const QUrl &url, int defaultPort)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // Only an IPv6 address holds a colon; "::1" becomes "[::1]", so a port can follow
    // unambiguously.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = url.port(defaultPort);
    if (port != defaultPort)
        host += ':' + QByteArray::number(port);
    return host;
}

bool isValidHeaderName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

bool isValidHeaderValue(QByteArrayView value)
{
    for (const char c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

} // namespace http_head
