#pragma once

#include <QByteArray>

class QUrl;

// The parts of an HTTP/1.1 request head that come from the address, for the
// requests we write ourselves (streamed uploads, the WebSocket upgrade).
namespace http_head {

// The request target: the encoded path ("/" when empty) and query.
QByteArray requestTarget(const QUrl &url);
// The Host header's value: the encoded host (bracketed when it is an IPv6
// address) and the port unless it is `defaultPort`.
QByteArray hostHeader(const QUrl &url, int defaultPort);

} // namespace http_head
