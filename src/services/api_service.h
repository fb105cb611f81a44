#pragma once

#include "models/wire_model.h"
#include "services/api_exception.h"
#include "services/auth_interceptor.h"
#include "services/http_client.h"
#include "services/upload_source.h"
#include "session.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <boost/json/array.hpp>
#include <exception>
#include <memory>
#include <optional>

// One token refresh that several callers wait for together.
class RefreshFlight : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::optional<bool> result;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
};

// The client's single gateway to the chat server's REST interface. Two
// clients share the base URL and time limits: `authClient` carries the bearer
// token and renews it on a 401; `plainClient` is for sign-in, refresh and
// revocation and never refreshes anything.
//
// QML only hands it on (to the controllers whose dialogs search the server).
class ApiService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
public:
    ApiService(AppSession &session, QUrl baseUrl, QObject *parent = nullptr);
    ~ApiService() override;

    HttpClient *authClient() const { return m_authClient; }
    HttpClient *plainClient() const { return m_plainClient; }
    AppSession &session() const { return m_session; }
    // Replaces the time limits of both clients.
    void setTimeouts(const Timeouts &timeouts);

    // Renews the token pair, one refresh at a time: concurrent callers share
    // the pending one. true: new tokens are in the session; false: there is
    // no refresh token or the server refused it (the session is then given
    // up); absent: the server gave no answer and the session is unchanged.
    QCoro::Task<std::optional<bool>> refreshToken();
    bool isRefreshInFlight() const { return m_refreshInFlight != nullptr; }

    // GET on the authenticated client whose answer must be a JSON array (an
    // empty body counts as an empty one). A TransportError becomes
    // toApiException(error, errorMessage); any other body is a conversion error.
    QCoro::Task<boost::json::array> getList(
        QString path, QString errorMessage, QList<std::pair<QString, QString>> query = {});

    // Sends on the authenticated client and turns a TransportError into
    // toApiException(error, fallbackMessage). Other errors pass unchanged.
    QCoro::Task<HttpResponse> sendAuthenticated(HttpRequest request, QString fallbackMessage);

    static ApiException toApiException(const TransportError &error, const QString &fallbackMessage);

    // The answer of a successful request as an object: no body counts as an
    // empty object; any other body is a JsonConversionError.
    static const boost::json::object &answerObject(const HttpResponse &response);

    // Whether a token from a sign-in or refresh answer has the form of a
    // bearer token (letters, digits, "-._~+/" and trailing "="): it goes
    // into request heads as it is, so nothing else is accepted from a server.
    static bool isBearerToken(QStringView token);

    // --- Operations (virtual so that state objects can be tested against
    // scripted answers; all on the authenticated client; each failure is an
    // ApiException with the operation's own fallback text, a malformed
    // answer a JsonConversionError).

    virtual QCoro::Task<QList<ConversationPtr>> getConversations();
    // One page of 50; `before` (with its microseconds beyond the millisecond)
    // asks for messages older than that instant.
    virtual QCoro::Task<QList<MessageDto>> getMessages(
        QString conversationId, std::optional<QDateTime> before = std::nullopt, int beforeExtraMicros = 0);
    virtual QCoro::Task<QList<MessageDto>> getPinnedMessages(QString conversationId);
    virtual QCoro::Task<> hideConversation(QString conversationId);
    virtual QCoro::Task<QList<SourceTypeDto>> getSourceTypes();
    // The id of the joined conversation; empty when the server names none.
    virtual QCoro::Task<QString> joinSourceConversation(QString sourceType, QString sourceCode);
    virtual QCoro::Task<QList<DepartmentGroup>> getContacts();
    virtual QCoro::Task<QList<MemberDto>> searchUsers(QString query);
    virtual QCoro::Task<QSet<QString>> getOnlineUserIds();

    // --- Uploads (api_uploads.cpp)

    // Files larger than this go in chunks; a file of exactly this size still
    // goes in one request.
    static constexpr qint64 kChunkedUploadThreshold = 4 * 1024 * 1024;
    static inline const QString kUploadFailed = QStringLiteral("Lỗi tải file lên");
    static inline const QString kAvatarFailed = QStringLiteral("Lỗi cập nhật ảnh đại diện");

    // Time limits of the upload requests, replacing the clients' defaults.
    struct UploadTimeouts
    {
        std::chrono::milliseconds singleSend {300'000}; // "api/files/upload"
        std::chrono::milliseconds chunkSend {120'000}; // each "api/files/upload/chunk"
        std::chrono::milliseconds completeReceive {120'000}; // "api/files/upload/complete"
    };
    UploadTimeouts uploadTimeouts;

    using SendProgress = std::function<void(qint64 sent, qint64 total)>;

    // Uploads a file into a conversation: one multipart request up to
    // kChunkedUploadThreshold, init/chunk/complete above it. Progress is
    // (body bytes sent, body length) for one request, and (file bytes
    // accepted, file size) once per chunk. Failures: ApiException ("Lỗi tải
    // file lên" and the rules of toApiException), UploadReadError when the
    // file cannot be read, JsonConversionError for an answer that is not an
    // attachment.
    virtual QCoro::Task<AttachmentDto> uploadFile(
        QString conversationId, UploadSource source, SendProgress onSendProgress = {});
    // Replaces the user's avatar; the new address, absent when the server
    // names none.
    virtual QCoro::Task<std::optional<QString>> uploadAvatar(UploadSource file);

    // The MIME type of a file name by its extension, split at "/";
    // "application/octet-stream" when the extension is unknown.
    static std::pair<QString, QString> parseMediaType(const QString &fileName);

    // The "before" text: the instant in UTC, milliseconds always, three more
    // digits when there are microseconds, then "Z".
    static QString formatBefore(const QDateTime &instant, int extraMicros = 0);
    // One path segment with everything but unreserved characters escaped, so
    // an id can never step into another path.
    static QString pathSegment(const QString &id);

    // Closes both clients at once (requests in progress are cancelled) and
    // ends onSessionExpired.
    void dispose();
    // True from dispose() on (the destructor disposes first): requests woken
    // by the closing clients see the service as gone and touch nothing.
    bool isDisposed() const { return m_disposed; }

    static inline const QString kTimeoutMessage =
        QStringLiteral("Máy chủ phản hồi quá lâu, vui lòng thử lại");
    static inline const QString kConnectionMessage =
        QStringLiteral("Không thể kết nối máy chủ, vui lòng kiểm tra mạng");

Q_SIGNALS:
    // Raised once each time the server refuses the refresh token and the
    // session has been cleared.
    void onSessionExpired();

private:
    QCoro::Task<> runRefresh(std::shared_ptr<RefreshFlight> flight);
    QCoro::Task<std::optional<bool>> doRefresh();
    QCoro::Task<> onAuthFailure();
    QCoro::Task<AttachmentDto> uploadInOneRequest(
        QString conversationId, UploadSource source, SendProgress onSendProgress);
    QCoro::Task<AttachmentDto> uploadInChunks(
        QString conversationId, UploadSource source, SendProgress onSendProgress);
    // Sends one multipart request whose file may fail to read: a read
    // failure is raised as UploadReadError, any other as toApiException.
    QCoro::Task<HttpResponse> sendUpload(
        HttpRequest request, std::shared_ptr<QString> readFailure, QString fallbackMessage);

    AppSession &m_session;
    AuthInterceptor m_interceptor {*this};
    HttpClient *m_authClient;
    HttpClient *m_plainClient;
    std::shared_ptr<RefreshFlight> m_refreshInFlight;
    bool m_disposed = false;
};
