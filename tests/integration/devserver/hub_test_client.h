#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

// A bare SignalR JSON-protocol peer over QWebSocket for server tests: it sends exactly the bytes a
// test asks for and records every record the server sends.
class HubTestClient : public QObject
{
    Q_OBJECT
public:
    explicit HubTestClient(QObject *parent = nullptr);

    void open(const QUrl &hubUrl, const QByteArray &token, bool tokenInQuery = false);
    bool handshake(); // sends the handshake and waits for "{}"
    QString invoke(const QString &target, const QJsonArray &arguments); // returns the invocation id
    void sendRaw(const QString &text) { m_socket.sendTextMessage(text); }

    // Waits for the completion of `invocationId`.
    QJsonObject completion(const QString &invocationId);
    // Waits for an event named `target` that `match` accepts, from record `from` on.
    QJsonArray event(
        const QString &target, const std::function<bool(const QJsonArray &)> &match = {}, int from = 0);
    int eventCount(const QString &target) const;
    int mark() const { return static_cast<int>(m_records.size()); }
    const QList<QJsonObject> &records() const { return m_records; }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool waitDisconnected(int timeoutMs = 5000);

private:
    void onText(const QString &text);

    QWebSocket m_socket;
    QByteArray m_buffer;
    QList<QJsonObject> m_records;
    bool m_handshakeAnswered = false;
    bool m_ended = false;
    QJsonObject m_handshakeAnswer;
    int m_nextId = 1;
};
