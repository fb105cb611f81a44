#pragma once

#include <QByteArray>
#include <QByteArrayView>

class QUrl;

// The parts of an HTTP/1.1 request head that come from the address, for the
// requests we write ourselves (streamed uploads, the WebSocket upgrade).
namespace http_head {

// The request target: the encoded path ("/" when empty) and query.
QByteArray requestTarget(const QUrl &url);
// The Host header's value: the encoded host (bracketed when it is an IPv6
// address) and the port unless it is `defaultPort`.
QByteArray hostHeader(const QUrl &url, int defaultPort);

// Whether a header name is an HTTP token (letters, digits and the few marks
// RFC 9110 allows) and a value holds no line break or NUL: what we write
// into a request head must not be able to end a line early and start a
// header of its own.
bool isValidHeaderName(QByteArrayView name);
bool isValidHeaderValue(QByteArrayView value);

} // namespace http_head
