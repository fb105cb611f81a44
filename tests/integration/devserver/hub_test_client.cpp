/*
 * Drives a SignalR hub over a bare WebSocket, using its JSON protocol. Call open(), then
 * handshake(), and only then invoke(). Incoming text is cut into records: the first is kept as the
 * handshake answer, the later ones pile up in arrival order. Lookups search that list without
 * removing anything, and the waiting ones run the event loop so that records can arrive meanwhile.
 */
#include "hub_test_client.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

HubTestClient::HubTestClient(QObject *parent)
    : QObject(parent)
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &HubTestClient::onText);
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { m_ended = true; });
}

void HubTestClient::open(const QUrl &hubUrl, const QByteArray &token, bool tokenInQuery)
{
    QUrl url = hubUrl;
    url.setScheme(url.scheme() == u"https"_s ? u"wss"_s : u"ws"_s);
    QNetworkRequest request(url);
    // The query form replaces any query already in the hub address and is sent even for an empty
    // token; the header form is left out then.
    if (tokenInQuery) {
        QUrlQuery query;
        query.addQueryItem(u"access_token"_s, QString::fromLatin1(token));
        url.setQuery(query);
        request.setUrl(url);
    } else if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    m_socket.open(request);
}

bool HubTestClient::handshake()
{
    // A refused upgrade ends the socket without it ever connecting.
    if (!QTest::qWaitFor([this] { return isConnected() || m_ended; }, 5000) || !isConnected())
        return false;
    m_socket.sendTextMessage(u"{\"protocol\":\"json\",\"version\":1}\x1e"_s);
    // Success is an empty object; a refusal carries an error field, so it is not empty and gives
    // false, as does a timeout.
    return QTest::qWaitFor([this] { return m_handshakeAnswered; }, 5000) && m_handshakeAnswer.isEmpty();
}

void HubTestClient::onText(const QString &text)
{
    // A message may hold several records or part of one, so an unfinished tail stays buffered. For
    // example, `{}\x1e{"type":6}\x1e` gives the handshake answer and one record.
    m_buffer += text.toUtf8();
    qsizetype end;
    while ((end = m_buffer.indexOf('\x1e')) >= 0) {
        const QJsonObject record = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        if (!m_handshakeAnswered) {
            m_handshakeAnswered = true;
            m_handshakeAnswer = record;
        } else {
            m_records.append(record);
        }
    }
}

QString HubTestClient::invoke(const QString &target, const QJsonArray &arguments)
{
    const QString id = QString::number(m_nextId++);
    const QJsonObject record {
        {u"type"_s, 1}, {u"invocationId"_s, id}, {u"target"_s, target}, {u"arguments"_s, arguments}};
    m_socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)) + u'\x1e');
    return id;
}

// Also finds a completion that arrived before this call. Failed invocations are returned like
// successful ones; an empty object means none came in time.
QJsonObject HubTestClient::completion(const QString &invocationId)
{
    QJsonObject found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QJsonObject &record : std::as_const(m_records)) {
                if (record.value(u"type"_s).toInt() == 3 &&
                    record.value(u"invocationId"_s).toString() == invocationId) {
                    found = record;
                    return true;
                }
            }
            return false;
        },
        5000);
    return found;
}

// `from` is an index into all records, not only those of this target, and lets a test skip earlier
// events.
QJsonArray HubTestClient::event(
    const QString &target, const std::function<bool(const QJsonArray &)> &match, int from)
{
    QJsonArray found;
    bool ok = false;
    (void)QTest::qWaitFor(
        [&] {
            for (qsizetype i = from; i < m_records.size(); ++i) {
                const QJsonObject &record = m_records[i];
                const QJsonArray arguments = record.value(u"arguments"_s).toArray();
                if (record.value(u"type"_s).toInt() == 1 && record.value(u"target"_s).toString() == target &&
                    (!match || match(arguments))) {
                    found = arguments;
                    ok = true;
                    return true;
                }
            }
            return false;
        },
        5000);
    // An event without arguments also returns an empty array, so only this warning marks a
    // timeout.
    if (!ok)
        qWarning("no %s event arrived", qPrintable(target));
    return found;
}

// Does not wait: events still on their way are not counted.
int HubTestClient::eventCount(const QString &target) const
{
    int count = 0;
    for (const QJsonObject &record : m_records)
        count +=
            record.value(u"type"_s).toInt() == 1 && record.value(u"target"_s).toString() == target ? 1 : 0;
    return count;
}

bool HubTestClient::waitDisconnected(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !isConnected(); }, timeoutMs);
}
