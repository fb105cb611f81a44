/*
 * Builds and reads the plain values that HTTP handling passes around: the token from a request,
 * JSON and empty answers, status texts and parsed JSON bodies. error() goes through json(), and
 * parseJsonObject() uses error() for its refusal, so these failures share one shape.
 */
#include "http_types.h"

#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

QByteArray HttpRequest::bearerToken() const
{
    // "Bearer abc" yields "abc", whatever the case of the scheme. Since the value is trimmed
    // first, a bare "Bearer " shrinks to 6 characters and gives an empty token, the same as no
    // header.
    const QByteArray value = header("authorization").trimmed();
    if (value.size() > 7 && value.left(7).toLower() == "bearer ")
        return value.mid(7).trimmed();
    return {};
}

HttpResponse HttpResponse::json(const QJsonObject &object, int status)
{
    return {
        status, "application/json; charset=utf-8", QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

HttpResponse HttpResponse::json(const QJsonArray &array, int status)
{
    return {
        status, "application/json; charset=utf-8", QJsonDocument(array).toJson(QJsonDocument::Compact), {}};
}

HttpResponse HttpResponse::error(int status, const QString &message)
{
    return json(QJsonObject {{u"message"_s, message}}, status);
}

HttpResponse HttpResponse::empty(int status)
{
    // With the content type left empty, writeResponse() omits the Content-Type line.
    return {status, {}, {}, {}};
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
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 423:
        return "Locked";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // A status not listed still gets a well-formed status line, for example "HTTP/1.1 418
        // Status".
        return "Status";
    }
}

bool parseJsonObject(const HttpRequest &request, QJsonObject *out, HttpResponse *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    // An array such as [1] parses without error, hence the separate object check; an empty body
    // fails to parse. On failure *out is left untouched, on success *error is.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = HttpResponse::error(400, u"Dữ liệu gửi lên không phải JSON hợp lệ"_s);
        return false;
    }
    *out = document.object();
    return true;
}

} // namespace devserver
