#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <optional>

// The HTTP side of opening a WebSocket (RFC 6455): the client's upgrade
// request and the check of the server's answer.
namespace net::websocket {

// What the request carries and what the answer must say back.
struct UpgradeRequest
{
    QByteArray head; // the whole request, blank line included
    QByteArray expectedAccept; // the Sec-WebSocket-Accept value the server must answer
};

// For a ws:// or wss:// address (the caller has checked the scheme), with a
// fresh random key and the request's raw headers (the bearer token) as they
// are. Nothing when a header's name is not a token or its value holds a CR,
// LF or NUL: it could end its line and smuggle in headers of its own.
std::optional<UpgradeRequest> makeUpgradeRequest(const QNetworkRequest &request);

// The Sec-WebSocket-Accept value for a key.
QByteArray acceptFor(const QByteArray &key);

// The status code of the answer's head, when its status line can be read.
std::optional<int> answerStatus(const QByteArray &head);

// Why the answer's head (up to, not including, the blank line) does not open
// the WebSocket, or empty when it does.
QString checkUpgradeAnswer(const QByteArray &head, const QByteArray &expectedAccept);

} // namespace net::websocket
