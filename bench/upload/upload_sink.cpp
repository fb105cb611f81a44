/*
 * Answers HTTP requests over loopback sockets and adds up what they carry. Each socket has its own
 * Connection entry, which lives from the accept until the disconnect. onReadyRead fills the head
 * up to the blank line, startRequest turns it into a path and a body length, the body is drained
 * in blocks, and finishRequest writes the answer and resets the entry for the next request. The
 * totals are shared by all connections, so "/stats" reports on the whole process.
 */
#include "upload_sink.h"

#include <QTcpSocket>

namespace {

constexpr qint64 kKeepBodyLimit = 64 * 1024;
constexpr qint64 kReadBlock = 1024 * 1024;

// The name must be given in lower case. Only the first colon splits, so "Host: a:80" yields
// "a:80"; trimming also drops the '\r'. The first match wins, and a missing header looks like an
// empty one.
QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    const QList<QByteArray> lines = head.split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

UploadSink::UploadSink(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            m_connections.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_connections.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

bool UploadSink::listen()
{
    // Port 0 lets the system pick a free port; port() tells which one after this succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void UploadSink::onReadyRead(QTcpSocket *socket)
{
    // One block serves all connections on the thread, so its content counts only until the next
    // read.
    static thread_local QByteArray scratch(kReadBlock, Qt::Uninitialized);
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = *it;
    while (socket->bytesAvailable() > 0) {
        if (!connection.inBody) {
            // Headers arrive in one small piece; read up to the blank line.
            while (socket->bytesAvailable() > 0 && !connection.head.endsWith("\r\n\r\n")) {
                // Byte by byte, so that nothing of the body is taken out of the socket with the
                // head.
                char c;
                socket->getChar(&c);
                connection.head.append(c);
                if (connection.head.size() > 64 * 1024) {
                    // abort() can emit disconnected at once, which removes the entry behind the
                    // reference; nothing may touch it afterwards.
                    socket->abort();
                    return;
                }
            }
            if (!connection.head.endsWith("\r\n\r\n"))
                return;
            if (!startRequest(socket, connection))
                return;
        }
        if (connection.bodyLeft > 0) {
            // Capped at bodyLeft, so bytes of a following request stay in the socket for the next
            // turn of the loop.
            const qint64 n = socket->read(scratch.data(), std::min(connection.bodyLeft, kReadBlock));
            if (n <= 0)
                return;
            if (connection.body.size() + n <= kKeepBodyLimit)
                connection.body.append(scratch.constData(), n);
            connection.bodyLeft -= n;
            if (connection.path == "/api/files/upload/chunk")
                m_chunkBodyBytes += n;
            else if (connection.path == "/api/files/upload")
                m_singleBodyBytes += n;
        }
        if (connection.bodyLeft == 0) {
            // Copied first: finishRequest resets the entry, and its disconnect may even remove it.
            const bool close = connection.close;
            finishRequest(socket, connection);
            if (close)
                return;
        }
    }
}

bool UploadSink::startRequest(QTcpSocket *socket, Connection &connection)
{
    const QList<QByteArray> requestLine = connection.head.left(connection.head.indexOf("\r\n")).split(' ');
    if (requestLine.size() < 2) {
        socket->abort();
        return false;
    }
    connection.method = requestLine[0];
    connection.path = requestLine[1];
    // The end of a body is found by Content-Length alone, so a transfer coding is refused.
    if (!headerValue(connection.head, "transfer-encoding").isEmpty()) {
        socket->write("HTTP/1.1 411 Length Required\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return false;
    }
    // A missing length reads as 0, and the request is answered without waiting for a body.
    connection.bodyLeft = headerValue(connection.head, "content-length").toLongLong();
    connection.close = headerValue(connection.head, "connection").toLower() == "close";
    if (headerValue(connection.head, "expect").toLower() == "100-continue")
        socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    connection.inBody = true;
    return true;
}

void UploadSink::finishRequest(QTcpSocket *socket, Connection &connection)
{
    QByteArray body = "{}";
    int status = 200;
    const QByteArray &path = connection.path;
    if (path == "/api/files/upload/init") {
        body = R"({"uploadId":"bench","chunkSize":4194304})";
    } else if (path == "/api/files/upload/chunk") {
        ++m_chunkRequests;
    } else if (path == "/api/files/upload/complete" || path == "/api/files/upload") {
        if (path == "/api/files/upload")
            ++m_singleRequests;
        else
            ++m_completes;
        body =
            R"({"id":"bench","fileName":"bench.bin","contentType":"application/octet-stream","url":"/f","sizeBytes":0})";
    } else if (connection.method == "GET" && path == "/stats") {
        body = QByteArray(R"({"chunkRequests":)" + QByteArray::number(m_chunkRequests) +
            R"(,"chunkBodyBytes":)" + QByteArray::number(m_chunkBodyBytes) + R"(,"singleRequests":)" +
            QByteArray::number(m_singleRequests) + R"(,"singleBodyBytes":)" +
            QByteArray::number(m_singleBodyBytes) + R"(,"completes":)" + QByteArray::number(m_completes) +
            "}");
    } else {
        status = 404;
    }
    socket->write(QByteArray("HTTP/1.1 " + QByteArray::number(status) +
        (status == 200 ? " OK" : " Not Found") + "\r\nContent-Type: application/json\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body));
    const bool close = connection.close;
    // A fresh entry lets the next request on a kept-alive socket start with an empty head.
    connection = Connection {};
    if (close)
        socket->disconnectFromHost();
}
