#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

class QTcpSocket;

// One part of a multipart/form-data body as the server received it.
struct ReceivedPart
{
    QByteArray name;
    QByteArray fileName; // empty when the part carries no filename
    bool hasFileName = false;
    QByteArray contentType; // empty when the part has no Content-Type header
    QByteArray body;
};

// One request exactly as it arrived, kept for assertions.
struct RecordedRequest
{
    QByteArray method;
    QString path; // decoded, with the leading "/"
    QUrlQuery query;
    QByteArray rawQuery; // the query as sent on the wire (still percent-encoded)
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;
    QList<ReceivedPart> parts; // filled for multipart/form-data bodies
    bool multipartMalformed = false;

    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// What the server answers to one request.
struct TestReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType; // no Content-Type header when empty
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0; // answer (or drop) this many milliseconds later
    bool drop = false; // close the connection instead of answering
    bool hang = false; // never answer; the connection stays open

    static TestReply json(int status, const QByteArray &body);
    static TestReply text(int status, const QByteArray &body);
    static TestReply empty(int status);
    static TestReply dropped();
    static TestReply hanging();
    TestReply after(int ms) const;
};

// An HTTP/1.1 server on an ephemeral loopback port whose every answer is
// programmed by the test: any status, body and content type, late answers,
// dropped connections. Every request is recorded (headers, body, multipart
// parts). Runs on the test's own event loop.
class TestHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<TestReply(const RecordedRequest &)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    // Plain http on 127.0.0.1. Returns false when no port could be bound.
    bool listen();
    // https on 127.0.0.1 with the given certificate.
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key);
    // Stops accepting and closes every open connection.
    void close();

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>/" (https for a TLS server; host as given).
    QUrl baseUrl(const QString &host = QStringLiteral("127.0.0.1")) const;

    // Route by method and exact path (with the leading "/"). Later routes for
    // the same method and path replace earlier ones.
    void on(const QByteArray &method, const QString &path, Handler handler);
    void on(const QByteArray &method, const QString &path, const TestReply &reply);
    // Answer for requests no route matches (default: 404 with an empty body).
    void setFallback(Handler handler);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    void clearRecords() { m_requests.clear(); }

    // Parses a multipart/form-data body with the boundary of `contentType`.
    static QList<ReceivedPart> parseMultipart(
        const QByteArray &contentType, const QByteArray &body, bool *ok = nullptr);

Q_SIGNALS:
    void requestReceived(const RecordedRequest &request);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void answer(QTcpSocket *socket, const TestReply &reply);

    quint16 m_port = 0;
    bool m_tls = false;
    QHash<QByteArray, Handler> m_routes; // key: "METHOD path"
    Handler m_fallback;
    QList<RecordedRequest> m_requests;
};

// A self-signed certificate made with the openssl command line for one test run.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
    QString error; // why it could not be made; empty on success

    // Valid for "localhost" and 127.0.0.1.
    static TestCertificate make(const QString &commonName = QStringLiteral("localhost"));
};

// Adds a certificate to the trusted roots of the default TLS configuration
// (the one the client's sockets use) for as long as it lives.
class TrustedTestRoot
{
public:
    explicit TrustedTestRoot(const QSslCertificate &certificate);
    ~TrustedTestRoot();
    Q_DISABLE_COPY_MOVE(TrustedTestRoot)

private:
    QSslConfiguration m_original;
};
