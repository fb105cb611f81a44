#pragma once

#include "http_types.h"

#include <QAbstractHttpServer>
#include <QHash>

#include <functional>

class QTcpSocket;

namespace devserver {

// The HTTP side of the server. Requests are copied out of Qt's parser into an HttpRequest and
// answered through a callback, so that a fault hook can hold an answer back without blocking.
//
// Qt HttpServer 6.4 hands a socket to its WebSocket server only when `newWebSocketConnection`
// has a receiver and handleRequest() reports the upgrade as handled while writing nothing, so
// the hub path is answered here by returning true and leaving the socket alone.
class HttpFront : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Responder = std::function<void(const HttpResponse &)>;
    using Handler = std::function<void(const HttpRequest &, Responder)>;
    // Decides on a WebSocket upgrade to `path`; returns true to let it through.
    using UpgradeFilter = std::function<bool(const HttpRequest &, quint16 peerPort)>;

    explicit HttpFront(QObject *parent = nullptr);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setUpgradeFilter(UpgradeFilter filter) { m_upgradeFilter = std::move(filter); }
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    void setSecure(bool secure) { m_secure = secure; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    HttpRequest copyRequest(const QHttpServerRequest &request, QTcpSocket *socket) const;

    Handler m_handler;
    UpgradeFilter m_upgradeFilter;
    qint64 m_maxBodyBytes = 64 * 1024 * 1024;
    bool m_secure = false;
};

// Writes a complete HTTP/1.1 answer to the socket (nothing when the socket is gone).
void writeResponse(QTcpSocket *socket, const HttpResponse &response, bool closeAfter);

} // namespace devserver
