/*
 * Runs a local HTTP or HTTPS server for tests. Each request is stored and announced with
 * requestReceived before its reply is chosen: first the route whose key is the method, a space and
 * the path, then the fallback, then an empty 404. The chosen TestReply is either written to the
 * socket as raw HTTP/1.1, at once or after a delay, or acted out as a cut or silent connection.
 * For HTTPS, TestCertificate makes a key pair for listenTls(), and TrustedTestRoot has the process
 * accept that certificate for as long as the object lives.
 */
#include "test_http_server.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QProcess>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// Only `name` is lowered here, so the stored names must be lower case already, as handleRequest()
// stores them. When a header was sent twice, the first value wins.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &[key, value] : headers) {
        if (key == lower)
            return value;
    }
    return {};
}

// Tells a header sent with an empty value from one that was not sent; header() gives an empty
// array for both.
bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    const QByteArray lower = name.toLower();
    for (const auto &[key, value] : headers) {
        if (key == lower)
            return true;
    }
    return false;
}

TestReply TestReply::json(int status, const QByteArray &body)
{
    TestReply r;
    r.status = status;
    r.body = body;
    r.contentType = "application/json; charset=utf-8";
    return r;
}

TestReply TestReply::text(int status, const QByteArray &body)
{
    TestReply r;
    r.status = status;
    r.body = body;
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

TestReply TestReply::empty(int status)
{
    TestReply r;
    r.status = status;
    return r;
}

// answer() aborts the socket before it writes a byte, so the client sees the connection break
// instead of a status.
TestReply TestReply::dropped()
{
    TestReply r;
    r.drop = true;
    return r;
}

// handleRequest() returns before it reaches answer(), so the client gets nothing and the
// connection stays open. That check comes before the delay, so after() changes nothing here.
TestReply TestReply::hanging()
{
    TestReply r;
    r.hang = true;
    return r;
}

// Works on a copy, so a shared reply keeps its own timing. A drop can be delayed too:
// dropped().after(50) cuts the connection after 50 ms. Zero or less answers at once.
TestReply TestReply::after(int ms) const
{
    TestReply r = *this;
    r.delayMs = ms;
    return r;
}

namespace {

// The result is the first half of the route key, so on(), requestsTo() and count() need the method
// in this same upper-case spelling.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

// Value of one parameter of a header such as
// `form-data; name="file"; filename="a.png"`; quotes removed.
std::optional<QByteArray> headerParameter(const QByteArray &header, const QByteArray &name)
{
    // What stands before the first ';' is the header's main value and is skipped; a header without
    // ';' has no parameters.
    qsizetype i = header.indexOf(';');
    while (i >= 0 && i < header.size()) {
        ++i;
        while (i < header.size() && header[i] == ' ')
            ++i;
        const qsizetype eq = header.indexOf('=', i);
        if (eq < 0)
            return std::nullopt;
        // The key is lowered but `name` is not, so callers pass `name` in lower case.
        const QByteArray key = header.mid(i, eq - i).trimmed().toLower();
        qsizetype j = eq + 1;
        QByteArray value;
        if (j < header.size() && header[j] == '"') {
            ++j;
            while (j < header.size() && header[j] != '"') {
                // A backslash is dropped and the character after it kept, so an escaped quote
                // becomes part of the value instead of ending it.
                if (header[j] == '\\' && j + 1 < header.size())
                    ++j;
                value.append(header[j]);
                ++j;
            }
            ++j; // closing quote
        } else {
            while (j < header.size() && header[j] != ';')
                value.append(header[j++]);
            value = value.trimmed();
        }
        if (key == name)
            return value;
        // The search goes on from behind the value, so a ';' inside quotes does not split it. In
        // `form-data; name="a;b"; filename="c"` the quoted value ends at 20, j is 21, and the ';'
        // found is the one at 21, not the one at 18.
        i = header.indexOf(';', j);
    }
    return std::nullopt;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

TestHttpServer::TestHttpServer(QObject *parent)
    : QAbstractHttpServer(parent)
{ }

TestHttpServer::~TestHttpServer()
{
    close();
}

bool TestHttpServer::listen()
{
    // Port 0 lets the system pick a free port, so servers running side by side do not collide. The
    // call returns the port chosen, or 0 on failure.
    m_port = QAbstractHttpServer::listen(QHostAddress::LocalHost, 0);
    return m_port != 0;
}

bool TestHttpServer::listenTls(const QSslCertificate &certificate, const QSslKey &key)
{
    // Must come before listen(), which opens the port with the TLS setup in force at that moment.
    // m_tls only decides the scheme in baseUrl().
    sslSetup(certificate, key);
    m_tls = true;
    return listen();
}

void TestHttpServer::close()
{
    const auto tcpServers = servers();
    for (QTcpServer *server : tcpServers) {
        server->close();
        // Closing a QTcpServer only stops new connections. Those already accepted are its children
        // and are cut here, including the ones a hanging reply left open.
        const auto sockets = server->findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets)
            socket->abort();
    }
}

// The port is known only once listen() has succeeded.
QUrl TestHttpServer::baseUrl(const QString &host) const
{
    QUrl url;
    url.setScheme(m_tls ? u"https"_s : u"http"_s);
    url.setHost(host);
    url.setPort(m_port);
    url.setPath(u"/"_s);
    return url;
}

// `path` is compared with the percent-encoded path of the request, without its query, so a space
// must be given as %20.
void TestHttpServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.insert(QByteArray(method + ' ' + path.toUtf8()), std::move(handler));
}

void TestHttpServer::on(const QByteArray &method, const QString &path, const TestReply &reply)
{
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

void TestHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

QList<RecordedRequest> TestHttpServer::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const auto &request : m_requests) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

int TestHttpServer::count(const QByteArray &method, const QString &path) const
{
    return int(requestsTo(method, path).size());
}

// Returns the parts in body order. On malformed input `ok` becomes false and the parts read so far
// are still returned; `ok` may be null.
QList<ReceivedPart> TestHttpServer::parseMultipart(
    const QByteArray &contentType, const QByteArray &body, bool *ok)
{
    QList<ReceivedPart> parts;
    auto fail = [&] {
        if (ok)
            *ok = false;
        return parts;
    };
    if (ok)
        *ok = true;
    const auto boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return fail();
    const QByteArray delimiter = QByteArray("--" + *boundary);

    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return fail();
    pos += delimiter.size();
    // At the top of each round `pos` is just behind a delimiter. The next two bytes decide: "--"
    // ends the body, a line break starts another part, anything else is malformed.
    while (true) {
        if (body.mid(pos, 2) == "--")
            return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return fail();
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            return fail();
        ReceivedPart part;
        const QList<QByteArray> lines = body.mid(pos, headersEnd - pos).split('\n');
        for (QByteArray line : lines) {
            // Splitting at '\n' leaves a '\r' at the end of the line, which trimming removes.
            line = line.trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParameter(value, "name").value_or(QByteArray());
                // Keeps an empty file name apart from a missing one.
                if (const auto fileName = headerParameter(value, "filename")) {
                    part.hasFileName = true;
                    part.fileName = *fileName;
                }
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype bodyStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the part. With
        // boundary "b" and the body "--b\r\nA: 1\r\n\r\nhi\r\n--b--", headersEnd is 9, bodyStart
        // 13 and next 15, so the part holds "hi"; pos becomes 15 + 2 + 3 = 20, where the closing
        // "--" stands.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), bodyStart);
        if (next < 0)
            return fail();
        part.body = body.mid(bodyStart, next - bodyStart);
        parts.append(part);
        pos = next + 2 + delimiter.size();
    }
}

// Returns true even when nothing is sent, because false would make QAbstractHttpServer call
// missingHandler(), which answers 404.
bool TestHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path(QUrl::FullyEncoded);
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded).toUtf8();
    recorded.query = request.query();
    const auto headers = request.headers();
    for (const auto &[name, value] : headers)
        recorded.headers.append({name.toLower(), value});
    recorded.body = request.body();
    const QByteArray contentType = recorded.header("content-type");
    // Lowered only for this comparison: the boundary is case-sensitive, so parseMultipart() gets
    // the header as it was sent.
    if (contentType.toLower().startsWith("multipart/form-data")) {
        bool ok = false;
        recorded.parts = parseMultipart(contentType, recorded.body, &ok);
        recorded.multipartMalformed = !ok;
    }
    // Stored before the signal and the handler, so both can already count this request, and
    // dropped or hanging ones are recorded as well.
    m_requests.append(recorded);
    Q_EMIT requestReceived(recorded);

    const auto route = m_routes.constFind(QByteArray(recorded.method + ' ' + recorded.path.toUtf8()));
    TestReply reply;
    if (route != m_routes.constEnd())
        reply = (*route)(recorded);
    else if (m_fallback)
        reply = m_fallback(recorded);
    else
        reply = TestReply::empty(404);

    if (reply.hang)
        return true;
    if (reply.delayMs > 0) {
        // The client may disconnect during the delay and its socket be deleted; the QPointer is
        // then null and nothing is written. With `this` as context, the timer does not fire once
        // the server is gone.
        QTimer::singleShot(reply.delayMs, this, [this, socket = QPointer<QTcpSocket>(socket), reply] {
            if (socket)
                answer(socket, reply);
        });
    } else {
        answer(socket, reply);
    }
    return true;
}

void TestHttpServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    answer(socket, TestReply::empty(404));
}

void TestHttpServer::answer(QTcpSocket *socket, const TestReply &reply)
{
    if (reply.drop) {
        socket->abort();
        return;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    // The connection stays open after the reply, so the client needs the length to know where the
    // body ends, even when it is 0.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    socket->write(reply.body);
}

// Blocks while openssl runs. On failure `error` is set, so callers check it before using the
// certificate or key. Both are read into memory before `dir` deletes its files on return.
TestCertificate TestCertificate::make(const QString &commonName)
{
    TestCertificate result;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        result.error = u"no temporary directory"_s;
        return result;
    }
    const QString keyPath = dir.filePath(u"key.pem"_s);
    const QString certPath = dir.filePath(u"cert.pem"_s);
    QProcess openssl;
    // Puts what openssl prints on its error channel into readAll(), and so into the error text
    // below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // The certificate is self-signed, so it can be its own root in TrustedTestRoot. -nodes leaves
    // the key without a passphrase, which lets QSslKey read it directly, and the alternative names
    // cover both localhost and 127.0.0.1.
    openssl.start(u"openssl"_s,
        {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-sha256"_s, u"-days"_s, u"2"_s,
            u"-subj"_s, u"/CN="_s + commonName, u"-addext"_s, u"subjectAltName=DNS:localhost,IP:127.0.0.1"_s,
            u"-keyout"_s, keyPath, u"-out"_s, certPath});
    if (!openssl.waitForStarted(10000)) {
        result.error = u"openssl could not be started (scripts/install-deps installs it)"_s;
        return result;
    }
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        result.error = u"openssl failed: "_s + QString::fromLocal8Bit(openssl.readAll());
        return result;
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        result.error = u"openssl wrote no certificate"_s;
        return result;
    }
    result.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    result.key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (result.certificate.isNull() || result.key.isNull())
        result.error = u"openssl output could not be read"_s;
    return result;
}

// Changes the default for the whole process, so create it before the connections that should
// accept the certificate.
TrustedTestRoot::TrustedTestRoot(const QSslCertificate &certificate)
    : m_original(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration withTestRoot = m_original;
    withTestRoot.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(withTestRoot);
}

// Puts back the whole configuration saved at construction, undoing other changes to the default
// made since. Nested objects must therefore be destroyed in reverse order.
TrustedTestRoot::~TrustedTestRoot()
{
    QSslConfiguration::setDefaultConfiguration(m_original);
}
