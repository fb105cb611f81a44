#include "services/http_client.h"

#include "net/http_head.h"
#include "net/streaming_request.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <boost/json/serialize.hpp>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// How far the network thread may read ahead of us.
constexpr qint64 kReadBuffer = 256 * 1024;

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

// A received answer: 2xx decoded by its content type, anything else a
// BadResponse carrying the decoded body.
HttpResponse responseOf(
    int status, QByteArray contentType, const QByteArray &bytes, const QString &errorString)
{
    HttpResponse response;
    response.status = status;
    response.contentType = std::move(contentType);
    const bool success = status >= 200 && status < 300;
    try {
        response.body = http_body::decode(response.contentType, bytes);
    } catch (const std::runtime_error &malformed) {
        response.body = std::monostate {};
        if (success)
            throw TransportError(
                TransportError::Kind::Unknown, QString::fromUtf8(malformed.what()), response);
    }
    if (!success)
        throw TransportError(TransportError::Kind::BadResponse, errorString, std::move(response));
    return response;
}

} // namespace

HttpClient::HttpClient(QUrl baseUrl, Timeouts limits, QObject *parent)
    : QObject(parent)
    , timeouts(limits)
    , m_manager(new QNetworkAccessManager(this))
    , m_baseUrl(std::move(baseUrl))
{
    // Requests carry the bearer token: a redirect may lead only to the same
    // scheme, host and port, never to a server that must not see it.
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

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
    const auto streams = m_streams;
    for (StreamingRequest *stream : streams)
        stream->abort();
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
    networkRequest.setMaximumRedirectsAllowed(kMaxRedirects);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    if (const auto *json = std::get_if<boost::json::value>(&request.body)) {
        if (!request.header("Content-Type"))
            networkRequest.setRawHeader("Content-Type", "application/json");
        const std::string text = boost::json::serialize(*json);
        return m_manager->sendCustomRequest(
            networkRequest, request.method, QByteArray(text.data(), qsizetype(text.size())));
    }
    if (request.method == "GET")
        return m_manager->get(networkRequest);
    return m_manager->sendCustomRequest(networkRequest, request.method, QByteArray());
}

QCoro::Task<HttpResponse> HttpClient::perform(HttpRequest request)
{
    // A value with a line break would end its header early and start one of
    // its own; such a request never goes out.
    for (const auto &[name, value] : std::as_const(request.headers)) {
        if (!http_head::isValidHeaderName(name) || !http_head::isValidHeaderValue(value))
            throw TransportError(TransportError::Kind::Unknown,
                u"the request header %1 holds characters a header cannot have"_s.arg(
                    QString::fromLatin1(name.left(64).toPercentEncoding())));
    }
    if (std::holds_alternative<std::shared_ptr<const MultipartBody>>(request.body))
        co_return co_await performStreaming(std::move(request));
    if (m_closed)
        throw TransportError(TransportError::Kind::Cancel, u"the client is closed"_s);

    QNetworkReply *reply = start(request);
    m_inFlight.insert(reply);
    std::unique_ptr<QNetworkReply, DeleteLater> owner(reply);

    // Qt knows only one overall transfer timeout, so the three limits are
    // watched here: connect until the request starts going out, send until
    // the body is out, receive for the whole answer after that (a server
    // that trickles bytes does not stretch it).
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

    auto receiving = [=, armed = std::make_shared<bool>(false)] {
        connectTimer->stop();
        sendTimer->stop();
        if (!std::exchange(*armed, true))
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
    // Checked against an announced length before the body comes, and as
    // the bytes arrive: the answer never grows past the cap in memory. The
    // network thread may run ahead of us by the read buffer only, so the
    // body is taken as it comes rather than read once at the end.
    reply->setReadBufferSize(kReadBuffer);
    auto body = std::make_shared<QByteArray>();
    const qint64 maxAnswer = maxAnswerBytes;
    auto tooLarge = std::make_shared<bool>(false);
    auto checkSize = [reply, maxAnswer, tooLarge](qint64 size) {
        if (!*tooLarge && size > maxAnswer) {
            *tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, receiving, checkSize] {
        receiving();
        checkSize(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
        [receiving, checkSize](qint64 received, qint64 total) {
            receiving();
            checkSize(std::max(received, total));
        });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, checkSize, tooLarge] {
        if (*tooLarge)
            return;
        *body += reply->readAll();
        checkSize(body->size());
    });
    arm(connectTimer);

    co_await reply;
    // Cancelled requests resume inside close(), where this object is still whole.
    m_inFlight.remove(reply);

    if (*expired)
        throw TransportError(**expired, u"no answer in time"_s);
    if (*tooLarge)
        throw TransportError(
            TransportError::Kind::Unknown, u"the answer is larger than %1 bytes"_s.arg(maxAnswer));

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!statusAttribute.isValid())
        throw TransportError(kindOf(error), reply->errorString());

    const int status = statusAttribute.toInt();
    *body += reply->readAll();
    const QByteArray bytes = std::exchange(*body, {});
    if (status >= 200 && status < 300 && error != QNetworkReply::NoError) {
        // The answer began but the transfer broke off: not a usable response.
        throw TransportError(kindOf(error), reply->errorString());
    }
    co_return responseOf(status, reply->rawHeader("Content-Type"), bytes, reply->errorString());
}

QCoro::Task<HttpResponse> HttpClient::performStreaming(HttpRequest request)
{
    if (m_closed)
        throw TransportError(TransportError::Kind::Cancel, u"the client is closed"_s);
    // Opens the form's files: a source that cannot be read throws here.
    auto *stream = new StreamingRequest(urlFor(request), request, timeouts, this);
    std::unique_ptr<StreamingRequest, DeleteLater> owner(stream);
    m_streams.insert(stream);
    stream->start();
    if (!stream->isFinished())
        co_await qCoro(stream, &StreamingRequest::finished);
    // Cancelled requests resume inside close(), where this object is still whole.
    m_streams.remove(stream);
    if (stream->failure())
        throw *stream->failure();
    co_return responseOf(stream->status(), stream->contentType(), stream->body(),
        u"the server answered %1"_s.arg(stream->status()));
}
