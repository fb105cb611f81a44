/*
 * Answers plain HTTP requests and decides which WebSocket upgrades go through. handleRequest()
 * works on a detached copy from copyRequest(), settles upgrades, oversized bodies and an unset
 * handler itself, and passes the rest to m_handler with a callback. That callback ends in
 * writeResponse(), which builds the answer by hand and may run long after handleRequest() has
 * returned. The handler, filter, size limit and scheme are read per request, so changing them
 * affects the requests that follow.
 */
#include "http_front.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

HttpFront::HttpFront(QObject *parent)
    : QAbstractHttpServer(parent)
{ }

HttpRequest HttpFront::copyRequest(const QHttpServerRequest &request, QTcpSocket *socket) const
{
    HttpRequest out;
    const QUrl url = request.url();
    QString path = url.path(QUrl::FullyDecoded);
    // Strips all leading slashes, so "/api/auth/login" and "//api/auth/login" both become
    // "api/auth/login".
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    out.path = path;
    out.query = QUrlQuery(url);
    // HttpRequest::header() looks names up in lower case; a repeated name keeps its last value.
    for (const auto &header : request.headers())
        out.headers.insert(header.first.toLower(), header.second);
    out.body = request.body();
    out.remoteAddress = request.remoteAddress();
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        out.method = "GET";
        break;
    case QHttpServerRequest::Method::Post:
        out.method = "POST";
        break;
    case QHttpServerRequest::Method::Put:
        out.method = "PUT";
        break;
    case QHttpServerRequest::Method::Delete:
        out.method = "DELETE";
        break;
    case QHttpServerRequest::Method::Patch:
        out.method = "PATCH";
        break;
    case QHttpServerRequest::Method::Head:
        out.method = "HEAD";
        break;
    case QHttpServerRequest::Method::Options:
        out.method = "OPTIONS";
        break;
    default:
        out.method = "OTHER";
        break;
    }

    // File URLs are made absolute with the host the caller used, so a client that reached us as
    // "localhost" gets links its TLS check accepts. Only a plain host[:port] is taken over.
    static const QRegularExpression plainHost(
        u"^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?$"_s);
    QString host = QString::fromLatin1(out.header("host"));
    // "localhost:5001" and "[::1]:5001" match; an absent Host does not, and the socket's own
    // address and port stand in for it.
    if (!plainHost.match(host).hasMatch()) {
        const QHostAddress local = socket->localAddress();
        // An IPv6 address needs brackets, or its colons would run into the one before the port.
        const QString address = local.protocol() == QAbstractSocket::IPv6Protocol
            ? QString(u'[' + local.toString() + u']')
            : local.toString();
        host = QString(address + u':' + QString::number(socket->localPort()));
    }
    out.baseUrl = QString((m_secure ? u"https://"_s : u"http://"_s) + host + u'/');
    return out;
}

bool HttpFront::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The handler gets a reference to this local, so a handler that answers later must keep its
    // own copy of what it needs.
    HttpRequest copy = copyRequest(request, socket);

    if (copy.header("upgrade").toLower() == "websocket") {
        // The filter also gets the peer port, the key under which HubServer::expectSocket() files
        // an identity. With no filter set, upgrades are refused.
        if (m_upgradeFilter && m_upgradeFilter(copy, socket->peerPort()))
            return true; // Qt passes the socket on to the WebSocket server.
        // A refused upgrade still gets a proper HTTP answer before the socket closes.
        writeResponse(socket, HttpResponse::error(401, u"Không có quyền truy cập"_s), true);
        return false;
    }

    const bool closeAfter = copy.header("connection").toLower() == "close";
    // A body of exactly the limit passes: with the default, 67108864 bytes are accepted and
    // 67108865 get a 413.
    if (copy.body.size() > m_maxBodyBytes) {
        writeResponse(socket, HttpResponse::error(413, u"Dữ liệu gửi lên quá lớn"_s), true);
        return true;
    }
    if (!m_handler) {
        writeResponse(socket, HttpResponse::error(503, u"Máy chủ chưa sẵn sàng"_s), closeAfter);
        return true;
    }
    // The client may be gone by the time a delayed answer comes; the QPointer is then null and the
    // answer is dropped.
    QPointer<QTcpSocket> guarded(socket);
    m_handler(copy, [guarded, closeAfter](const HttpResponse &response) {
        if (guarded)
            writeResponse(guarded, response, closeAfter);
    });
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
    // Every request is answered in handleRequest; a refused WebSocket upgrade lands here after
    // its 401 has been written, and nothing more is to be said.
}

void writeResponse(QTcpSocket *socket, const HttpResponse &response, bool closeAfter)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    // On a connection that stays open, this length is how the client finds the end of the body.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\n";
    for (const auto &header : response.extraHeaders)
        head += header.first + ": " + header.second + "\r\n";
    if (closeAfter)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    socket->write(response.body);
    // disconnectFromHost() lets the queued bytes go out first, so the answer is not cut short.
    if (closeAfter)
        socket->disconnectFromHost();
}

} // namespace devserver
