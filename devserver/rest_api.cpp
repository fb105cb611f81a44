/*
 * Receives each REST request, applies the size limit for JSON bodies and picks the handler by path
 * and method. Sign-in, refresh, logout and stored files are reached without an access token; the
 * other routes pass through authenticate first, and its claims tell the handlers who is calling.
 * Routes below a conversation also have their membership checked here, so those handlers rely on
 * it and do not repeat it.
 */
#include "rest_api.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

// The services are kept as references and must outlive this object; the directory and the limits
// are copied.
RestApi::RestApi(Store &store, WireJson &json, ChatHub &chat, HubServer &hub, TokenSigner &signer,
    TestHooks &hooks, const QString &filesDir, const RestLimits &limits)
    : m_store(store)
    , m_json(json)
    , m_chat(chat)
    , m_hub(hub)
    , m_signer(signer)
    , m_hooks(hooks)
    , m_filesDir(filesDir)
    , m_limits(limits)
{
    m_filesDir.mkpath(u"."_s);
    // Uploads are written to incoming first and renamed into the parent directory once complete,
    // so both directories must exist before the first upload.
    m_filesDir.mkpath(u"incoming"_s);
}

bool RestApi::authenticate(const QByteArray &token, AccessClaims *claims)
{
    // The order matters: verify fills claims, and the two store lookups then use them. Checking
    // the session on each call lets a logout take effect before the token expires. Callers read
    // claims only after a true result.
    return !token.isEmpty() && m_signer.verify(token, claims) && m_store.user(claims->userId) &&
        m_store.isSessionActive(claims->sessionId);
}

HttpResponse RestApi::handle(const HttpRequest &request)
{
    // Multipart bodies are not held to this small limit; the upload handlers check their own
    // sizes. With the default, a JSON body of 65,536 bytes passes and one byte more gets 413.
    const bool isJsonBody = request.contentType().toLower().startsWith("application/json");
    if (isJsonBody && request.body.size() > m_limits.maxJsonBytes)
        return HttpResponse::error(413, u"Dữ liệu gửi lên quá lớn"_s);
    return route(request);
}

// Paths are compared without a leading slash. A known path with the wrong method gets 405, an
// unknown one 404.
HttpResponse RestApi::route(const HttpRequest &request)
{
    const QString &path = request.path;
    const QByteArray &method = request.method;
    const auto expect = [&](const QByteArray &wanted) { return method == wanted; };
    const HttpResponse wrongMethod = HttpResponse::error(405, u"Phương thức không được hỗ trợ"_s);

    // Without a token.
    if (path == u"api/auth/login"_s)
        return expect("POST") ? login(request) : wrongMethod;
    if (path == u"api/auth/sso"_s)
        return expect("POST") ? sso(request) : wrongMethod;
    if (path == u"api/auth/refresh"_s)
        return expect("POST") ? refresh(request) : wrongMethod;
    if (path == u"api/auth/logout"_s)
        return expect("POST") ? logout(request) : wrongMethod;
    if (path.startsWith(u"files/"_s)) {
        // File ids are long random strings: knowing the address is the permission, so that image
        // views without our bearer token can show them.
        return expect("GET") || expect("HEAD") ? serveFile(request, path.mid(6)) : wrongMethod;
    }
    if (!path.startsWith(u"api/"_s))
        return HttpResponse::error(404, u"Không tìm thấy"_s);

    // Everything below needs a session, so an unknown path under api/ gets 401 without a valid
    // token and 404 only with one.
    AccessClaims claims;
    if (!authenticate(request.bearerToken(), &claims))
        return HttpResponse::error(401, u"Phiên đăng nhập không hợp lệ hoặc đã hết hạn"_s);

    if (path == u"api/auth/me"_s)
        return expect("GET") ? me(request, claims) : wrongMethod;
    if (path == u"api/conversations"_s)
        return expect("GET") ? conversations(request, claims) : wrongMethod;
    // The id is a single path segment and the action one of three words; other actions fall
    // through to the final 404.
    static const QRegularExpression conversationPath(
        u"^api/conversations/([^/]+)/(messages|pinned-messages|hide)$"_s);
    if (const auto match = conversationPath.match(path); match.hasMatch()) {
        // A result of 0 stands for text that is not a usable id.
        const qint64 id = parseId(match.captured(1));
        const QString action = match.captured(2);
        // Not found and not a member answer alike.
        if (!id || !m_store.member(id, claims.userId))
            return HttpResponse::error(404, u"Không tìm thấy hội thoại"_s);
        if (action == u"hide"_s)
            return expect("POST") ? hide(claims, id) : wrongMethod;
        // The two remaining actions only read, so one method check serves both.
        if (!expect("GET"))
            return wrongMethod;
        return action == u"messages"_s ? messages(request, claims, id) : pinned(request, claims, id);
    }
    if (path == u"api/source-conversations/types"_s)
        return expect("GET") ? HttpResponse::json(sourceTypeList()) : wrongMethod;
    if (path == u"api/source-conversations/join"_s)
        return expect("POST") ? joinSource(request, claims) : wrongMethod;
    if (path == u"api/users/contacts"_s)
        return expect("GET") ? contacts(request, claims) : wrongMethod;
    if (path == u"api/users/search"_s)
        return expect("GET") ? searchUsers(request, claims) : wrongMethod;
    if (path == u"api/users/online"_s)
        return expect("GET") ? onlineUsers() : wrongMethod;
    if (path == u"api/users/avatar"_s)
        return expect("POST") ? uploadAvatar(request, claims) : wrongMethod;
    if (path == u"api/files/upload"_s)
        return expect("POST") ? uploadFile(request, claims) : wrongMethod;
    if (path == u"api/files/upload/init"_s)
        return expect("POST") ? uploadInit(request, claims) : wrongMethod;
    if (path == u"api/files/upload/chunk"_s)
        return expect("POST") ? uploadChunk(request, claims) : wrongMethod;
    if (path == u"api/files/upload/complete"_s)
        return expect("POST") ? uploadComplete(request, claims) : wrongMethod;
    return HttpResponse::error(404, u"Không tìm thấy"_s);
}

} // namespace devserver
