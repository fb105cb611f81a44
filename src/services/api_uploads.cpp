// File and avatar uploads of ApiService: one multipart request for small
// files, init/chunk/complete for large ones, read from the file a chunk at a
// time so that a large file is never held in memory.
#include "services/api_service.h"
#include "utils/alive_guard.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <boost/json/object.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray mediaTypeText(const QString &fileName)
{
    const auto [type, subtype] = ApiService::parseMediaType(fileName);
    return QString(type + u'/' + subtype).toUtf8();
}

// The attachment of a successful upload answer; anything but a JSON object
// (no body included) fails the upload.
AttachmentDto attachmentOf(const HttpResponse &response)
{
    if (const auto *object = response.object())
        return AttachmentDto::fromJson(*object);
    if (const auto *json = response.json())
        throw JsonConversionError(
            "expected an attachment object, got " + std::string(json_utils::kindName(*json)));
    throw JsonConversionError("the server answered the upload without an attachment object");
}

// Opens the bytes already read for every send, so a retry sends them again.
MultipartBody::Opener bytesOpener(QByteArray bytes)
{
    return [bytes = std::move(bytes)] {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        return std::unique_ptr<QIODevice>(std::move(buffer));
    };
}

} // namespace

std::pair<QString, QString> ApiService::parseMediaType(const QString &fileName)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QString name = type.isValid() && !type.isDefault() ? type.name() : u"application/octet-stream"_s;
    const qsizetype slash = name.indexOf(u'/');
    return {name.left(slash), name.mid(slash + 1)};
}

QCoro::Task<AttachmentDto> ApiService::uploadFile(
    QString conversationId, UploadSource source, SendProgress onSendProgress)
{
    if (source.fileSize() > kChunkedUploadThreshold)
        co_return co_await uploadInChunks(
            std::move(conversationId), std::move(source), std::move(onSendProgress));
    co_return co_await uploadInOneRequest(
        std::move(conversationId), std::move(source), std::move(onSendProgress));
}

QCoro::Task<HttpResponse> ApiService::sendUpload(
    HttpRequest request, std::shared_ptr<QString> readFailure, QString fallbackMessage)
{
    std::optional<TransportError> failure;
    try {
        co_return co_await m_authClient->send(std::move(request));
    } catch (const TransportError &error) {
        failure = error;
    }
    // The network stack reports a file that fails mid-send as a broken
    // transfer; the caller must hear about the file instead.
    if (readFailure && !readFailure->isEmpty())
        throw UploadReadError(*readFailure);
    throw toApiException(*failure, fallbackMessage);
}

QCoro::Task<AttachmentDto> ApiService::uploadInOneRequest(
    QString conversationId, UploadSource source, SendProgress onSendProgress)
{
    // Small enough to hold: read now, so a file that cannot be read fails
    // before anything is sent, and a retry after a 401 sends the same bytes.
    auto form = std::make_shared<MultipartBody>();
    form->addField(u"conversationId"_s, conversationId);
    form->addFile(
        u"file"_s, source.fileName(), mediaTypeText(source.fileName()), bytesOpener(source.readAll()));

    HttpRequest request;
    request.method = "POST";
    request.path = u"api/files/upload"_s;
    request.body = std::shared_ptr<const MultipartBody>(std::move(form));
    request.sendTimeout = uploadTimeouts.singleSend;
    request.onSendProgress = std::move(onSendProgress);
    const HttpResponse response = co_await sendAuthenticated(std::move(request), kUploadFailed);
    co_return attachmentOf(response);
}

QCoro::Task<AttachmentDto> ApiService::uploadInChunks(
    QString conversationId, UploadSource source, SendProgress onSendProgress)
{
    const AliveGuard alive(this);
    const qint64 fileSize = source.fileSize();

    boost::json::object init;
    init["conversationId"] = conversationId.toStdString();
    init["fileName"] = source.fileName().toStdString();
    init["contentType"] = mediaTypeText(source.fileName()).toStdString();
    init["fileSize"] = std::int64_t(fileSize);
    HttpRequest initRequest;
    initRequest.method = "POST";
    initRequest.path = u"api/files/upload/init"_s;
    initRequest.body = boost::json::value(std::move(init));
    const HttpResponse initResponse = co_await sendAuthenticated(std::move(initRequest), kUploadFailed);
    if (!alive)
        throw ApiException(kUploadFailed);

    const boost::json::object &answer = answerObject(initResponse);
    const QString uploadId = json_utils::toStr(answer.if_contains("uploadId"));
    const qint64 chunkSize = json_utils::toInt(answer.if_contains("chunkSize")).value_or(0);
    if (chunkSize < 1)
        throw ApiException(u"Lỗi tải file lên (chunkSize không hợp lệ)"_s);

    // Each chunk is read from the file only while its request goes out (and
    // again for a retry), so memory stays at the network stack's buffers
    // whatever the chunk size the server chose.
    qint64 sent = 0;
    for (qint64 index = 0; sent < fileSize; ++index) {
        if (!alive) // the progress callback may have ended everything
            throw ApiException(kUploadFailed);
        const qint64 length = std::min(chunkSize, fileSize - sent);
        auto readFailure = std::make_shared<QString>();
        auto form = std::make_shared<MultipartBody>();
        form->addField(u"uploadId"_s, uploadId);
        form->addField(u"chunkIndex"_s, QString::number(index));
        form->addFile(u"chunk"_s, u"chunk.bin"_s, QByteArray(), [source, offset = sent, length, readFailure] {
            return source.openRange(offset, length, readFailure);
        });

        HttpRequest chunk;
        chunk.method = "POST";
        chunk.path = u"api/files/upload/chunk"_s;
        chunk.body = std::shared_ptr<const MultipartBody>(std::move(form));
        chunk.sendTimeout = uploadTimeouts.chunkSend;
        co_await sendUpload(std::move(chunk), readFailure, kUploadFailed);
        if (!alive)
            throw ApiException(kUploadFailed);
        sent += length;
        if (onSendProgress)
            onSendProgress(sent, fileSize);
    }

    if (!alive)
        throw ApiException(kUploadFailed);
    boost::json::object done;
    done["uploadId"] = uploadId.toStdString();
    HttpRequest complete;
    complete.method = "POST";
    complete.path = u"api/files/upload/complete"_s;
    complete.body = boost::json::value(std::move(done));
    complete.receiveTimeout = uploadTimeouts.completeReceive;
    const HttpResponse response = co_await sendAuthenticated(std::move(complete), kUploadFailed);
    co_return attachmentOf(response);
}

QCoro::Task<std::optional<QString>> ApiService::uploadAvatar(UploadSource file)
{
    auto form = std::make_shared<MultipartBody>();
    form->addFile(u"avatar"_s, file.fileName(), mediaTypeText(file.fileName()), bytesOpener(file.readAll()));
    HttpRequest request;
    request.method = "POST";
    request.path = u"api/users/avatar"_s;
    request.body = std::shared_ptr<const MultipartBody>(std::move(form));
    const HttpResponse response = co_await sendAuthenticated(std::move(request), kAvatarFailed);
    co_return json_utils::toOptionalStr(answerObject(response).if_contains("avatarUrl"));
}
