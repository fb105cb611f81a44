#pragma once

#include "net/multipart_body.h"

#include <QByteArray>
#include <QList>
#include <QString>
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

// One HTTP request and its answer as every transport of the client sees
// them, whether QNetworkAccessManager or our own socket sends them.

// The three time limits of one request.
struct Timeouts
{
    // Until the request starts going out (connection and TLS handshake included).
    std::chrono::milliseconds connect {20'000};
    // For sending the whole request body.
    std::chrono::milliseconds send {30'000};
    // Once the request is sent, the whole answer must be in within this: a
    // server that trickles its answer does not stretch it.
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
    // The server's text: a text body, or a body that is one JSON string,
    // when it has at least one character.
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

namespace http_body {

// True for "application/json", "text/json" and any type ending in "+json"
// (parameters such as "; charset=utf-8" ignored).
bool isJsonContentType(const QByteArray &contentType);

// Reads a body by its content type. Throws std::runtime_error for a JSON
// content type whose bytes are not JSON.
ResponseBody decode(const QByteArray &contentType, const QByteArray &bytes);

} // namespace http_body
