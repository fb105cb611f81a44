#include "services/http_client.h"

#include "utils/json_utils.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <boost/json/serialize.hpp>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

const boost::json::object *HttpResponse::object() const
{
    const auto *value = json();
    return value && value->is_object() ? &value->get_object() : nullptr;
}

std::optional<QString> HttpResponse::nonEmptyText() const
{
    const auto *text = std::get_if<QString>(&body);
    if (!text || text->isEmpty())
        return std::nullopt;
    return *text;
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

TransportError::Kind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError:
        return TransportError::Kind::Cancel;
    case QNetworkReply::SslHandshakeFailedError:
        return TransportError::Kind::BadCertificate;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return TransportError::Kind::ConnectTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return TransportError::Kind::ConnectionError;
    default:
        return TransportError::Kind::Unknown;
    }
}

QByteArray percentEncodedQuery(const QList<std::pair<QString, QString>> &query)
{
    QByteArray text;
    for (const auto &[key, value] : query) {
        if (!text.isEmpty())
            text += '&';
        text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return text;
}

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

TransportError::TransportError(Kind kind, QString detail, std::optional<HttpResponse> response)
    : m_kind(kind)
    , m_detail(std::move(detail))
    , m_response(std::move(response))
{
    m_what = std::string(kindName(kind));
    if (m_response)
        m_what += " (HTTP " + std::to_string(m_response->status) + ")";
    if (!m_detail.isEmpty())
        m_what += ": " + m_detail.toStdString();
}

namespace http_body {

bool isJsonContentType(const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

ResponseBody decode(const QByteArray &contentType, const QByteArray &bytes)
{
    if (!isJsonContentType(contentType))
        return QString::fromUtf8(bytes);
    if (bytes.trimmed().isEmpty())
        return std::monostate {};
    // Throws JsonConversionError (a std::runtime_error) for malformed bytes.
    return json_utils::parseJson(bytes);
}

} // namespace http_body

HttpClient::HttpClient(QUrl baseUrl, Timeouts limits, QObject *parent)
    : QObject(parent)
    , timeouts(limits)
    , m_manager(new QNetworkAccessManager(this))
    , m_baseUrl(std::move(baseUrl))
{ }

HttpClient::~HttpClient()
{
    // Waiting coroutines resume here, while this object is still whole.
    close();
}

void HttpClient::close()
{
    m_closed = true;
    const auto replies = m_inFlight;
    for (QNetworkReply *reply : replies)
        reply->abort();
}

QUrl HttpClient::urlFor(const HttpRequest &request) const
{
    QUrl url = m_baseUrl;
    url.setPath(QString(m_baseUrl.path(QUrl::FullyEncoded) + request.path), QUrl::TolerantMode);
    if (!request.query.isEmpty())
        url.setQuery(QString::fromLatin1(percentEncodedQuery(request.query)), QUrl::TolerantMode);
    return url;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    HttpInterceptor *interceptor = m_interceptor;
    if (interceptor)
        interceptor->onRequest(request);
    std::optional<TransportError> failure;
    try {
        co_return co_await perform(request);
    } catch (const TransportError &error) {
        failure = error;
    }
    if (!interceptor)
        throw *failure;
    co_return co_await interceptor->onError(std::move(request), std::move(*failure));
}

QNetworkReply *HttpClient::start(const HttpRequest &request)
{
    QNetworkRequest networkRequest(urlFor(request));
    // Our credentials are bearer tokens; Qt must never answer a 401 by itself.
    networkRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    if (const auto *json = std::get_if<boost::json::value>(&request.body)) {
        if (!request.header("Content-Type"))
            networkRequest.setRawHeader("Content-Type", "application/json");
        const std::string text = boost::json::serialize(*json);
        return m_manager->sendCustomRequest(
            networkRequest, request.method, QByteArray(text.data(), qsizetype(text.size())));
    }
    if (const auto *form = std::get_if<std::shared_ptr<const MultipartBody>>(&request.body)) {
        auto *multipart = (*form)->build(nullptr);
        QNetworkReply *reply = m_manager->sendCustomRequest(networkRequest, request.method, multipart);
        multipart->setParent(reply);
        return reply;
    }
    if (request.method == "GET")
        return m_manager->get(networkRequest);
    return m_manager->sendCustomRequest(networkRequest, request.method, QByteArray());
}

QCoro::Task<HttpResponse> HttpClient::perform(HttpRequest request)
{
    if (m_closed)
        throw TransportError(TransportError::Kind::Cancel, u"the client is closed"_s);

    QNetworkReply *reply = start(request);
    m_inFlight.insert(reply);
    std::unique_ptr<QNetworkReply, DeleteLater> owner(reply);

    // Qt knows only one overall transfer timeout, so the three limits are
    // watched here: connect until the request starts going out, send until
    // the body is out, receive as the longest silence after that.
    auto expired = std::make_shared<std::optional<TransportError::Kind>>();
    auto makeTimer = [reply, expired](std::chrono::milliseconds limit, TransportError::Kind kind) {
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        timer->setInterval(limit);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, expired, kind] {
            if (!*expired) {
                *expired = kind;
                reply->abort();
            }
        });
        return timer;
    };
    auto arm = [](QTimer *timer) {
        if (timer->interval() > 0)
            timer->start();
    };
    QTimer *connectTimer =
        makeTimer(request.connectTimeout.value_or(timeouts.connect), TransportError::Kind::ConnectTimeout);
    QTimer *sendTimer =
        makeTimer(request.sendTimeout.value_or(timeouts.send), TransportError::Kind::SendTimeout);
    QTimer *receiveTimer =
        makeTimer(request.receiveTimeout.value_or(timeouts.receive), TransportError::Kind::ReceiveTimeout);
    const bool hasBody = !std::holds_alternative<std::monostate>(request.body);

    auto receiving = [=] {
        connectTimer->stop();
        sendTimer->stop();
        arm(receiveTimer);
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
        [=, progress = request.onSendProgress](qint64 sent, qint64 total) {
            if (sent > 0 && connectTimer->isActive()) {
                connectTimer->stop();
                if (hasBody)
                    arm(sendTimer);
            }
            if (total > 0 && sent >= total && sendTimer->isActive())
                receiving();
            if (progress && total > 0)
                progress(sent, total);
        });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, receiving);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, receiving);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, receiving);
    arm(connectTimer);

    co_await reply;
    // Cancelled requests resume inside close(), where this object is still whole.
    m_inFlight.remove(reply);

    if (*expired)
        throw TransportError(**expired, u"no answer in time"_s);

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!statusAttribute.isValid())
        throw TransportError(kindOf(error), reply->errorString());

    HttpResponse response;
    response.status = statusAttribute.toInt();
    response.contentType = reply->rawHeader("Content-Type");
    const QByteArray bytes = reply->readAll();
    const bool success = response.status >= 200 && response.status < 300;
    if (success && error != QNetworkReply::NoError) {
        // The answer began but the transfer broke off: not a usable response.
        throw TransportError(kindOf(error), reply->errorString());
    }
    try {
        response.body = http_body::decode(response.contentType, bytes);
    } catch (const std::runtime_error &malformed) {
        response.body = std::monostate {};
        if (success)
            throw TransportError(
                TransportError::Kind::Unknown, QString::fromUtf8(malformed.what()), response);
    }
    if (!success)
        throw TransportError(TransportError::Kind::BadResponse, reply->errorString(), std::move(response));
    co_return response;
}
