#pragma once

#include "services/multipart_body.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <boost/json/value.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

// The three time limits of one request.
struct Timeouts
{
    // Until the request starts going out (connection and TLS handshake included).
    std::chrono::milliseconds connect {20'000};
    // For sending the whole request body.
    std::chrono::milliseconds send {30'000};
    // Longest silence while waiting for the response and reading it.
    std::chrono::milliseconds receive {20'000};
};

// The body of a response as the client reads it: JSON content types are
// parsed (an empty body gives no value), anything else is UTF-8 text.
using ResponseBody = std::variant<std::monostate, boost::json::value, QString>;

struct HttpResponse
{
    int status = 0;
    QByteArray contentType;
    ResponseBody body;

    bool hasJson() const { return std::holds_alternative<boost::json::value>(body); }
    const boost::json::value *json() const { return std::get_if<boost::json::value>(&body); }
    // The body as an object; nullptr for any other body (missing included).
    const boost::json::object *object() const;
    // The body when it is text with at least one character.
    std::optional<QString> nonEmptyText() const;
};

// A request body: none, a JSON value sent as "application/json", or a
// multipart form rebuilt from its recipe for every send.
using RequestBody = std::variant<std::monostate, boost::json::value, std::shared_ptr<const MultipartBody>>;

struct HttpRequest
{
    QByteArray method = "GET";
    // Relative to the base URL, already percent-encoded where it holds ids.
    QString path;
    // Query parameters, percent-encoded on the way out ("+" and "&" included).
    QList<std::pair<QString, QString>> query;
    RequestBody body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Per-request overrides of the client's time limits.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // Called with the bytes of the body sent so far and the body's length.
    std::function<void(qint64 sent, qint64 total)> onSendProgress;
    // Per-request metadata that interceptors read and write ("_authRetried").
    QVariantMap extra;

    std::optional<QByteArray> header(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);
};

// A request that did not end in a 2xx response.
class TransportError : public std::exception
{
public:
    enum class Kind {
        ConnectTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadCertificate,
        BadResponse, // the server answered with a status outside 200..299
        Cancel,
        ConnectionError, // no connection could be made
        Unknown,
    };

    TransportError(Kind kind, QString detail, std::optional<HttpResponse> response = std::nullopt);

    Kind kind() const { return m_kind; }
    // The server's answer, when there was one.
    const std::optional<HttpResponse> &response() const { return m_response; }
    int status() const { return m_response ? m_response->status : 0; }
    const QString &detail() const { return m_detail; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    QString m_detail;
    std::optional<HttpResponse> m_response;
    std::string m_what;
};

// Hooks one client runs around each of its requests.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;
    // Runs before every send (a retry included).
    virtual void onRequest(HttpRequest &request) = 0;
    // Runs when a send failed with a TransportError: either recovers a
    // response or throws (the same error to pass it on).
    virtual QCoro::Task<HttpResponse> onError(HttpRequest request, TransportError error) = 0;
};

// One HTTP client: a QNetworkAccessManager with the base URL, the time
// limits, body encoding and decoding, and an optional interceptor.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    HttpClient(QUrl baseUrl, Timeouts timeouts, QObject *parent = nullptr);
    ~HttpClient() override;

    QNetworkAccessManager *manager() const { return m_manager; }
    const QUrl &baseUrl() const { return m_baseUrl; }
    Timeouts timeouts;

    void setInterceptor(HttpInterceptor *interceptor) { m_interceptor = interceptor; }

    // Sends through the interceptor. Returns the 2xx response or throws
    // TransportError; a multipart body whose source cannot be read throws the
    // source's error.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The URL a request goes to.
    QUrl urlFor(const HttpRequest &request) const;

    // Cancels every request in flight and refuses new ones.
    void close();
    bool isClosed() const { return m_closed; }
    // Requests sent and not yet answered.
    int inFlightCount() const { return int(m_inFlight.size()); }

private:
    QCoro::Task<HttpResponse> perform(HttpRequest request);
    QNetworkReply *start(const HttpRequest &request);

    QNetworkAccessManager *m_manager;
    QUrl m_baseUrl;
    HttpInterceptor *m_interceptor = nullptr;
    QSet<QNetworkReply *> m_inFlight;
    bool m_closed = false;
};

namespace http_body {

// True for "application/json", "text/json" and any type ending in "+json"
// (parameters such as "; charset=utf-8" ignored).
bool isJsonContentType(const QByteArray &contentType);

// Reads a body by its content type. Throws std::runtime_error for a JSON
// content type whose bytes are not JSON.
ResponseBody decode(const QByteArray &contentType, const QByteArray &bytes);

} // namespace http_body
