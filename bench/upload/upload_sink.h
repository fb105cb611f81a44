#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A loopback HTTP/1.1 endpoint that takes upload requests as fast as the
// socket delivers them and keeps nothing but counts: init answers a 4 MiB
// chunk size, chunk and complete answer at once, a single upload answers an
// attachment. "GET /stats" tells what arrived. Runs in its own process so
// that the client's memory figures are the client's alone.
class UploadSink : public QObject
{
    Q_OBJECT
public:
    explicit UploadSink(QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }

private:
    struct Connection
    {
        QByteArray head; // until the blank line
        bool inBody = false;
        qint64 bodyLeft = 0;
        QByteArray body; // kept only when small (JSON bodies)
        QByteArray method;
        QByteArray path;
        bool close = false;
    };

    void onReadyRead(QTcpSocket *socket);
    bool startRequest(QTcpSocket *socket, Connection &connection);
    void finishRequest(QTcpSocket *socket, Connection &connection);

    QTcpServer m_server;
    QHash<QTcpSocket *, Connection> m_connections;
    qint64 m_chunkRequests = 0;
    qint64 m_chunkBodyBytes = 0;
    qint64 m_singleRequests = 0;
    qint64 m_singleBodyBytes = 0;
    qint64 m_completes = 0;
};
