/*
 * Sends the REST requests and renews the session's tokens. Operations go through getList() or
 * sendAuthenticated(), which use the intercepted client and turn transport failures into
 * ApiException with text for the user. Token renewal uses the plain client instead, and callers
 * that overlap share one refresh through m_refreshInFlight. Since the service may be destroyed
 * while a coroutine waits, the refresh steps test an AliveGuard before touching members again.
 */
#include "services/api_service.h"

#include "logging.h"
#include "session.h"
#include "utils/alive_guard.h"

#include <QCoroSignal>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// toStr of a key of the response object; empty when there is no object.
QString textOf(const HttpResponse &response, std::string_view key)
{
    const auto *object = response.object();
    return object ? json_utils::toStr(object->if_contains(key)) : QString();
}

} // namespace

// Both clients are children of this object and share the base URL. Only the first gets the
// interceptor, so a refresh request does not pass through it.
ApiService::ApiService(AppSession &session, QUrl baseUrl, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_authClient(new HttpClient(baseUrl, Timeouts {}, this))
    , m_plainClient(new HttpClient(baseUrl, Timeouts {}, this))
{
    m_authClient->setInterceptor(&m_interceptor);
}

ApiService::~ApiService()
{
    // Requests still waiting resume now, while every member is still whole.
    dispose();
}

void ApiService::setTimeouts(const Timeouts &timeouts)
{
    m_authClient->timeouts = timeouts;
    m_plainClient->timeouts = timeouts;
}

// The flag is set before closing, so that code resumed by close() already sees the service as
// disposed.
void ApiService::dispose()
{
    m_disposed = true;
    m_authClient->close();
    m_plainClient->close();
}

// Yields true when usable tokens are in place, false when renewal was refused or no refresh token
// exists, and no value when the outcome is open. The first caller starts the refresh; those
// arriving meanwhile wait for the same result or exception.
QCoro::Task<std::optional<bool>> ApiService::refreshToken()
{
    // A local reference keeps the flight alive after the member is reset, and lets the code after
    // the wait run without touching this object.
    std::shared_ptr<RefreshFlight> flight = m_refreshInFlight;
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        // Stored before the start, because the coroutine runs at once up to its first real wait
        // and may even finish there.
        m_refreshInFlight = flight;
        runRefresh(flight); // runs on by itself; completion is announced on the flight
    }
    // A flight that has already finished will not emit again, so waiting for its signal would
    // hang.
    if (!flight->done)
        co_await qCoro(flight.get(), &RefreshFlight::finished);
    if (flight->error)
        std::rethrow_exception(flight->error);
    co_return flight->result;
}

QCoro::Task<> ApiService::runRefresh(std::shared_ptr<RefreshFlight> flight)
{
    const AliveGuard alive(this);
    try {
        flight->result = co_await doRefresh();
    } catch (...) {
        // Kept on the flight, so that each waiting caller gets the exception, not just the one
        // that started the refresh.
        flight->error = std::current_exception();
    }
    // Absent again before anyone resumes, so a later 401 can start a new one.
    if (alive && m_refreshInFlight == flight)
        m_refreshInFlight.reset();
    // Set before the signal, so that a caller checking the flight from now on does not wait.
    flight->done = true;
    Q_EMIT flight->finished();
}

QCoro::Task<std::optional<bool>> ApiService::doRefresh()
{
    const AliveGuard alive(this);
    // Another running copy of the client may have renewed the pair already.
    if (co_await m_session.reloadTokensSavedByOtherTab())
        co_return true;
    if (!alive)
        co_return std::nullopt;
    // Nothing to send: reported as a refusal, but without clearing the session or announcing its
    // expiry.
    if (m_session.refreshToken.isEmpty())
        co_return false;

    HttpRequest request;
    request.method = "POST";
    request.path = u"api/auth/refresh"_s;
    request.body =
        boost::json::value(boost::json::object {{"refreshToken", m_session.refreshToken.toStdString()}});

    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block, and the handling below has to wait.
    std::optional<TransportError> failure;
    HttpResponse response;
    try {
        response = co_await m_plainClient->send(std::move(request));
    } catch (const TransportError &error) {
        failure = error;
    }
    if (!alive)
        co_return std::nullopt;

    if (!failure) {
        const QString access = textOf(response, "accessToken");
        if (!access.isEmpty() && !isBearerToken(access)) {
            // A malformed answer is a refusal like any other; the token
            // never reaches a request head.
            qCWarning(lcApi) << "Refresh answer holds a malformed access token";
        } else if (!access.isEmpty()) {
            m_session.accessToken = access;
            m_session.refreshToken = textOf(response, "refreshToken");
            // Waits for the new pair to be saved before reporting success.
            co_await m_session.save();
            co_return true;
        }
        // An answer without a token is a refusal.
        co_await onAuthFailure();
        co_return false;
    }

    qCWarning(lcApi).noquote() << "Refresh token error" << failure->what();
    if (!failure->response())
        co_return std::nullopt; // no answer at all: keep the session for later
    // The server did answer, with an error. Another copy may have renewed the pair while this
    // request was under way, so the saved tokens are checked once more before the session is given
    // up.
    if (co_await m_session.reloadTokensSavedByOtherTab())
        co_return true;
    if (!alive)
        co_return std::nullopt;
    co_await onAuthFailure();
    co_return false;
}

// Clears the session first and announces the expiry afterwards, so receivers of the signal find it
// already cleared.
QCoro::Task<> ApiService::onAuthFailure()
{
    const AliveGuard alive(this);
    co_await m_session.clear();
    if (alive)
        Q_EMIT onSessionExpired();
}

// Prefers the server's own text for an error answer. Otherwise timeouts and connection failures
// get fixed messages, and a textless error answer gets the fallback with its status: "Lỗi tải tin
// nhắn" with 503 becomes "Lỗi tải tin nhắn (mã 503)".
ApiException ApiService::toApiException(const TransportError &error, const QString &fallbackMessage)
{
    const int status = error.status();
    if (error.kind() == TransportError::Kind::BadResponse && error.response()) {
        if (auto text = error.response()->nonEmptyText())
            return ApiException(*text);
    }
    switch (error.kind()) {
    case TransportError::Kind::ConnectTimeout:
    case TransportError::Kind::SendTimeout:
    case TransportError::Kind::ReceiveTimeout:
        return ApiException(kTimeoutMessage);
    case TransportError::Kind::ConnectionError:
        return ApiException(kConnectionMessage);
    case TransportError::Kind::BadResponse:
        return ApiException(u"%1 (mã %2)"_s.arg(fallbackMessage).arg(status));
    default:
        return ApiException(fallbackMessage);
    }
}

// Only TransportError is translated; other exceptions reach the caller unchanged. The parameters
// are taken by value because the coroutine outlives the call expression that starts it.
QCoro::Task<HttpResponse> ApiService::sendAuthenticated(HttpRequest request, QString fallbackMessage)
{
    std::optional<TransportError> failure;
    try {
        co_return co_await m_authClient->send(std::move(request));
    } catch (const TransportError &error) {
        failure = error;
    }
    throw toApiException(*failure, fallbackMessage);
}

// Sends a request with the default method and returns the array in its answer. A failed request
// throws ApiException, while a successful answer of another shape throws JsonConversionError.
QCoro::Task<boost::json::array> ApiService::getList(
    QString path, QString errorMessage, QList<std::pair<QString, QString>> query)
{
    HttpRequest request;
    request.path = std::move(path);
    request.query = std::move(query);
    const HttpResponse response = co_await sendAuthenticated(std::move(request), std::move(errorMessage));
    // No body at all, whatever its declared type, is an empty list.
    const auto *text = std::get_if<QString>(&response.body);
    if (std::holds_alternative<std::monostate>(response.body) || (text && text->isEmpty()))
        co_return boost::json::array {};
    const auto *json = response.json();
    // An object, a JSON null or non-empty text is an error here, not an empty list.
    if (!json || !json->is_array())
        throw JsonConversionError(json ? "expected a list, got " + std::string(json_utils::kindName(*json))
                                       : std::string("expected a list, got text"));
    co_return json->get_array();
}
