/*
 * Declares the request handler behind the REST interface, together with its limits and the state
 * of unfinished uploads. A request enters through handle, is dispatched by route and ends in one
 * private handler, which works on the shared store and hub and builds its JSON answer. Only the
 * chunked upload keeps state here between requests; the rest lives in the store or on disk.
 */
#pragma once

#include "auth_tokens.h"
#include "chat_hub.h"
#include "http_types.h"
#include "test_hooks.h"

#include <QDir>
#include <QHash>

namespace devserver {

// Sizes are in bytes and lifetimes in seconds. The limits are copied when RestApi is constructed,
// so later changes to the caller's object have no effect.
struct RestLimits
{
    int accessTokenSeconds = 15 * 60;
    qint64 refreshTokenSeconds = 30LL * 24 * 3600;
    // Larger files have to use the chunked upload, which is bounded by maxFileBytes instead.
    qint64 maxSingleUploadBytes = 8 * 1024 * 1024;
    qint64 maxFileBytes = 200LL * 1024 * 1024;
    qint64 maxAvatarBytes = 5 * 1024 * 1024;
    // Told to the client by uploadInit and then enforced: each chunk except the last must have
    // exactly this size.
    qint64 chunkSize = 1024 * 1024;
    qint64 maxJsonBytes = 64 * 1024;
};

// The REST operations under "api/" and the stored files under "files/".
class RestApi
{
public:
    RestApi(Store &store, WireJson &json, ChatHub &chat, HubServer &hub, TokenSigner &signer,
        TestHooks &hooks, const QString &filesDir, const RestLimits &limits);

    HttpResponse handle(const HttpRequest &request);

    // Validates a bearer token: signature, expiry, live session and existing user.
    bool authenticate(const QByteArray &token, AccessClaims *claims);

private:
    HttpResponse route(const HttpRequest &request);
    HttpResponse login(const HttpRequest &request);
    HttpResponse sso(const HttpRequest &request);
    HttpResponse refresh(const HttpRequest &request);
    HttpResponse logout(const HttpRequest &request);
    HttpResponse me(const HttpRequest &request, const AccessClaims &claims);
    // Shared last step of login, sso and refresh: issues a new token pair for an existing session.
    HttpResponse signedIn(const UserRow &user, qint64 sessionId, const HttpRequest &request);

    HttpResponse conversations(const HttpRequest &request, const AccessClaims &claims);
    // The conversation handlers expect an id whose membership route has already checked.
    HttpResponse messages(const HttpRequest &request, const AccessClaims &claims, qint64 conversationId);
    HttpResponse pinned(const HttpRequest &request, const AccessClaims &claims, qint64 conversationId);
    HttpResponse hide(const AccessClaims &claims, qint64 conversationId);
    HttpResponse joinSource(const HttpRequest &request, const AccessClaims &claims);
    HttpResponse contacts(const HttpRequest &request, const AccessClaims &claims);
    HttpResponse searchUsers(const HttpRequest &request, const AccessClaims &claims);
    HttpResponse onlineUsers();

    HttpResponse uploadAvatar(const HttpRequest &request, const AccessClaims &claims);
    HttpResponse uploadFile(const HttpRequest &request, const AccessClaims &claims);
    HttpResponse uploadInit(const HttpRequest &request, const AccessClaims &claims);
    HttpResponse uploadChunk(const HttpRequest &request, const AccessClaims &claims);
    HttpResponse uploadComplete(const HttpRequest &request, const AccessClaims &claims);
    HttpResponse serveFile(const HttpRequest &request, const QString &fileId);
    // Stores bytes as a new attachment and returns it.
    AttachmentRow storeFile(const QString &tempPath, const QString &fileName, const QString &contentType,
        qint64 size, qint64 ownerId, qint64 conversationId);

    // Progress of one chunked upload. The bytes are in the file at tempPath, and received must
    // match what has been appended there.
    struct PendingUpload
    {
        qint64 userId = 0;
        qint64 conversationId = 0;
        QString fileName;
        QString contentType;
        // The size announced at the start; the upload can be completed only when received equals
        // it.
        qint64 fileSize = 0;
        qint64 received = 0;
        int nextIndex = 0;
        // Together with nextIndex, this lets uploadChunk recognise a repeated last chunk.
        qint64 lastChunkBytes = 0;
        QString tempPath;
    };

    Store &m_store;
    WireJson &m_json;
    ChatHub &m_chat;
    HubServer &m_hub;
    TokenSigner &m_signer;
    TestHooks &m_hooks;
    QDir m_filesDir;
    RestLimits m_limits;
    // Keyed by upload id and held in memory only, so unfinished uploads cannot be continued after
    // a restart.
    QHash<QString, PendingUpload> m_uploads;
};

QString sanitizeFileName(const QString &name);

} // namespace devserver
