/*
 * Gives typed access to a response body, looks up and replaces request headers, words transport
 * errors and turns raw answer bytes into a ResponseBody. The body variant that decode() picks from
 * the content type decides what object() and nonEmptyText() can later find. Bytes that are not
 * valid JSON under a JSON type make decode() throw instead of falling back to text.
 */
#include "net/http_message.h"

#include "utils/json_utils.h"

#include <stdexcept>

const boost::json::object *HttpResponse::object() const
{
    const auto *value = json();
    return value && value->is_object() ? &value->get_object() : nullptr;
}

std::optional<QString> HttpResponse::nonEmptyText() const
{
    QString text;
    if (const auto *plain = std::get_if<QString>(&body))
        text = *plain;
    else if (const auto *value = json(); value && value->is_string())
        text = json_utils::textForm(*value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Replaces the first match in place, the same entry header() would return, and keeps that
    // entry's spelling of the name. The header is appended only when no name matches.
    for (auto &[key, old] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            old = value;
            return;
        }
    }
    headers.append({name, value});
}

namespace {

const char *kindName(TransportError::Kind kind)
{
    switch (kind) {
    case TransportError::Kind::ConnectTimeout:
        return "connect timeout";
    case TransportError::Kind::SendTimeout:
        return "send timeout";
    case TransportError::Kind::ReceiveTimeout:
        return "receive timeout";
    case TransportError::Kind::BadCertificate:
        return "bad certificate";
    case TransportError::Kind::BadResponse:
        return "bad response";
    case TransportError::Kind::Cancel:
        return "cancelled";
    case TransportError::Kind::ConnectionError:
        return "connection error";
    case TransportError::Kind::Unknown:
        break;
    }
    return "transport error";
}

} // namespace

TransportError::TransportError(Kind kind, QString detail, std::optional<HttpResponse> response)
    : m_kind(kind)
    , m_detail(std::move(detail))
    , m_response(std::move(response))
{
    // Built once here, because what() is noexcept and returns a pointer into this string. A
    // BadResponse with status 404 and detail "gone" reads "bad response (HTTP 404): gone".
    m_what = std::string(kindName(kind));
    if (m_response)
        m_what += " (HTTP " + std::to_string(m_response->status) + ")";
    if (!m_detail.isEmpty())
        m_what += ": " + m_detail.toStdString();
}

namespace http_body {

bool isJsonContentType(const QByteArray &contentType)
{
    // "Application/JSON; charset=utf-8" is cut at the semicolon and lowered to "application/json"
    // before comparing.
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

ResponseBody decode(const QByteArray &contentType, const QByteArray &bytes)
{
    if (!isJsonContentType(contentType))
        return QString::fromUtf8(bytes);
    // A body of white space alone counts as empty too, so it yields no value rather than a parse
    // error.
    if (bytes.trimmed().isEmpty())
        return std::monostate {};
    // Throws JsonConversionError (a std::runtime_error) for malformed bytes.
    return json_utils::parseJson(bytes);
}

} // namespace http_body
