// Uploads (one request or chunked), avatars and serving stored files.
#include "multipart.h"
#include "rest_api.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

namespace {

// Checked in uploadInit: with ten uploads unfinished, the next one gets 429 until one of them is
// completed.
constexpr int maxPendingUploadsPerUser = 10;

// Uses the declared type when it is a bare type and subtype, otherwise guesses from the file name.
// "text/plain; charset=utf-8" has a parameter and fails the pattern, so the extension decides. The
// result later becomes the Content-Type header of the served file.
QString contentTypeFor(const QByteArray &declared, const QString &fileName)
{
    static const QRegularExpression mimePattern(u"^[a-z]+/[a-z0-9.+\\-]+$"_s);
    const QString type = QString::fromLatin1(declared).trimmed().toLower();
    if (mimePattern.match(type).hasMatch())
        return type;
    // Matches by extension only, so the file does not have to exist yet.
    const QMimeType guessed = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return guessed.isDefault() ? u"application/octet-stream"_s : guessed.name();
}

// A file announced as an image must be one, because clients show image messages inline.
QString verifiedContentType(const QString &contentType, const QString &path)
{
    // The reader looks at the stored bytes, so the file must already be at path. An image in a
    // format that this Qt installation cannot read is downgraded as well.
    if (contentType.startsWith(u"image/"_s) && !QImageReader(path).canRead())
        return u"application/octet-stream"_s;
    return contentType;
}

bool writeFile(const QString &path, const QByteArray &data, bool append)
{
    QFile file(path);
    // WriteOnly empties an existing file, while Append keeps it and adds at the end, as the
    // chunked upload needs.
    if (!file.open(append ? QIODevice::Append : QIODevice::WriteOnly))
        return false;
    // A short write counts as failure. Empty data writes 0 of 0 bytes and succeeds, which
    // uploadInit uses to create its file.
    return file.write(data) == data.size();
}

} // namespace

QString sanitizeFileName(const QString &name)
{
    // Keep the last path segment only, without control characters, and not too long.
    QString base = name;
    // Both separators are handled on every platform, since the name comes from the client's
    // system: "C:\docs\a.png" becomes "a.png".
    base.replace(u'\\', u'/');
    base = base.section(u'/', -1);
    QString out;
    for (QChar c : base) {
        if (c.category() != QChar::Other_Control && c != u'"')
            out.append(c);
    }
    out = out.trimmed().left(200);
    // A name such as "dir/" has an empty last segment and becomes "file", so the result is never
    // empty.
    return out.isEmpty() || out == u"."_s || out == u".."_s ? u"file"_s : out;
}

// Final step of all three kinds of upload. It takes over the file at tempPath, which is moved and
// no longer exists under that name afterwards. A conversationId of 0 marks a file that belongs to
// no conversation, as for avatars.
AttachmentRow RestApi::storeFile(const QString &tempPath, const QString &fileName, const QString &contentType,
    qint64 size, qint64 ownerId, qint64 conversationId)
{
    AttachmentRow row;
    // The id is both the name on disk and the public address, so it must keep matching idPattern
    // in serveFile.
    row.id = QString::fromLatin1(randomToken(18));
    row.fileName = fileName;
    row.storagePath = m_filesDir.absoluteFilePath(row.id);
    QFile::rename(tempPath, row.storagePath);
    // Has to follow the rename, because the check opens the file at its final path.
    row.contentType = verifiedContentType(contentType, row.storagePath);
    row.sizeBytes = size;
    row.ownerId = ownerId;
    row.conversationId = conversationId;
    m_store.insertAttachment(row);
    return row;
}

HttpResponse RestApi::uploadFile(const HttpRequest &request, const AccessClaims &claims)
{
    // A rough check before parsing; the extra 64 KiB leave room for delimiters, headers and the
    // other field. With the default limit, bodies up to 8,454,144 bytes get through, and the file
    // itself is measured exactly further down.
    if (request.body.size() > m_limits.maxSingleUploadBytes + 64 * 1024)
        return HttpResponse::error(413, u"File quá lớn, hãy tải lên theo từng phần"_s);
    QList<FormPart> parts;
    if (!parseMultipart(request.contentType(), request.body, &parts))
        return HttpResponse::error(400, u"Dữ liệu multipart không hợp lệ"_s);
    const FormPart *file = findPart(parts, u"file"_s);
    const FormPart *conversation = findPart(parts, u"conversationId"_s);
    if (!file || !conversation)
        return HttpResponse::error(400, u"Thiếu file hoặc conversationId"_s);
    // The id arrives as text in a form field, so spaces and line breaks around it are removed
    // before parsing.
    const qint64 conversationId = parseId(QString::fromUtf8(conversation->data).trimmed());
    if (!conversationId || !m_store.member(conversationId, claims.userId))
        return HttpResponse::error(404, u"Không tìm thấy hội thoại"_s);
    if (file->data.size() > m_limits.maxSingleUploadBytes)
        return HttpResponse::error(413, u"File quá lớn, hãy tải lên theo từng phần"_s);

    const QString fileName = sanitizeFileName(file->fileName);
    // The temporary name is random, so uploads of files with the same name do not overwrite each
    // other.
    const QString temp =
        m_filesDir.absoluteFilePath(QString(u"incoming/"_s + QString::fromLatin1(randomToken(12))));
    if (!writeFile(temp, file->data, false))
        return HttpResponse::error(500, u"Không lưu được file"_s);
    const AttachmentRow row = storeFile(temp, fileName, contentTypeFor(file->contentType, fileName),
        file->data.size(), claims.userId, conversationId);
    return HttpResponse::json(m_json.attachment(row, Viewer {claims.userId, request.baseUrl}));
}

// First step of a chunked upload: checks everything known in advance, creates an empty file and
// returns the id and chunk size that the client must use from then on.
HttpResponse RestApi::uploadInit(const HttpRequest &request, const AccessClaims &claims)
{
    QJsonObject body;
    HttpResponse error;
    if (!parseJsonObject(request, &body, &error))
        return error;
    const qint64 conversationId = idArgument(body.value(u"conversationId"_s));
    if (!conversationId || !m_store.member(conversationId, claims.userId))
        return HttpResponse::error(404, u"Không tìm thấy hội thoại"_s);
    const QJsonValue sizeValue = body.value(u"fileSize"_s);
    const qint64 fileSize = sizeValue.isDouble() ? static_cast<qint64>(sizeValue.toDouble()) : -1;
    // JSON numbers are doubles, so the value is compared with its whole part: 10.5 becomes 10,
    // differs and gives 400. A value that is not a number became -1 and fails the first test.
    if (fileSize < 1 || static_cast<double>(fileSize) != sizeValue.toDouble())
        return HttpResponse::error(400, u"fileSize không hợp lệ"_s);
    if (fileSize > m_limits.maxFileBytes)
        return HttpResponse::error(413, u"File quá lớn"_s);
    const QString rawName = body.value(u"fileName"_s).toString();
    if (rawName.trimmed().isEmpty())
        return HttpResponse::error(400, u"Thiếu tên file"_s);
    int pending = 0;
    for (const PendingUpload &upload : std::as_const(m_uploads))
        pending += upload.userId == claims.userId ? 1 : 0;
    if (pending >= maxPendingUploadsPerUser)
        return HttpResponse::error(429, u"Có quá nhiều lượt tải lên đang dở"_s);

    PendingUpload upload;
    upload.userId = claims.userId;
    upload.conversationId = conversationId;
    upload.fileName = sanitizeFileName(rawName);
    upload.contentType = contentTypeFor(body.value(u"contentType"_s).toString().toLatin1(), upload.fileName);
    upload.fileSize = fileSize;
    const QString uploadId = QString::fromLatin1(randomToken(18));
    upload.tempPath = m_filesDir.absoluteFilePath(QString(u"incoming/"_s + uploadId));
    // Creating the file now reports an unwritable directory before the client sends any data. The
    // upload is registered only afterwards, so a failure leaves no entry behind.
    if (!writeFile(upload.tempPath, {}, false))
        return HttpResponse::error(500, u"Không lưu được file"_s);
    m_uploads.insert(uploadId, upload);
    return HttpResponse::json(QJsonObject {{u"uploadId"_s, uploadId}, {u"chunkSize"_s, m_limits.chunkSize}});
}

// Accepts chunks strictly in order. With chunks of 1,048,576 bytes, a file of 2,500,000 bytes
// takes two full chunks, numbered 0 and 1, and a last one of 402,848 bytes.
HttpResponse RestApi::uploadChunk(const HttpRequest &request, const AccessClaims &claims)
{
    if (request.body.size() > m_limits.chunkSize + 64 * 1024)
        return HttpResponse::error(413, u"Phần dữ liệu quá lớn"_s);
    QList<FormPart> parts;
    if (!parseMultipart(request.contentType(), request.body, &parts))
        return HttpResponse::error(400, u"Dữ liệu multipart không hợp lệ"_s);
    const FormPart *chunk = findPart(parts, u"chunk"_s);
    const FormPart *idPart = findPart(parts, u"uploadId"_s);
    const FormPart *indexPart = findPart(parts, u"chunkIndex"_s);
    if (!chunk || !idPart || !indexPart)
        return HttpResponse::error(400, u"Thiếu chunk, uploadId hoặc chunkIndex"_s);
    const auto it = m_uploads.find(QString::fromUtf8(idPart->data).trimmed());
    // Another user's upload is answered like an unknown one.
    if (it == m_uploads.end() || it->userId != claims.userId)
        return HttpResponse::error(404, u"Không tìm thấy lượt tải lên"_s);
    bool ok = false;
    const int index = QString::fromUtf8(indexPart->data).trimmed().toInt(&ok);
    if (!ok)
        return HttpResponse::error(400, u"chunkIndex không hợp lệ"_s);
    const qint64 size = chunk->data.size();
    // A repeat of the last chunk (its answer was lost) is accepted once more without effect.
    if (index == it->nextIndex - 1 && size == it->lastChunkBytes)
        return HttpResponse::json(QJsonObject {{u"received"_s, it->received}});
    // The message names the index that is expected, so the client can tell where to resume.
    if (index != it->nextIndex)
        return HttpResponse::error(
            409, QString(u"Sai thứ tự phần, cần phần "_s + QString::number(it->nextIndex)));
    // The last chunk is recognised by the total it reaches, not by a flag from the client. Only
    // this one may be shorter than chunkSize.
    const bool isLast = it->received + size == it->fileSize;
    if (size < 1 || it->received + size > it->fileSize || (!isLast && size != m_limits.chunkSize))
        return HttpResponse::error(400, u"Kích thước phần không hợp lệ"_s);
    if (!writeFile(it->tempPath, chunk->data, true))
        return HttpResponse::error(500, u"Không lưu được file"_s);
    // The counters move only after the write has succeeded, so they never count a chunk that was
    // reported as failed.
    it->received += size;
    it->lastChunkBytes = size;
    it->nextIndex += 1;
    return HttpResponse::json(QJsonObject {{u"received"_s, it->received}});
}

HttpResponse RestApi::uploadComplete(const HttpRequest &request, const AccessClaims &claims)
{
    QJsonObject body;
    HttpResponse error;
    if (!parseJsonObject(request, &body, &error))
        return error;
    const auto it = m_uploads.find(body.value(u"uploadId"_s).toString());
    if (it == m_uploads.end() || it->userId != claims.userId)
        return HttpResponse::error(404, u"Không tìm thấy lượt tải lên"_s);
    // Exact equality is enough, because uploadChunk refuses data beyond the announced size. The
    // upload stays registered after this answer, so the missing chunks can still be sent.
    if (it->received != it->fileSize)
        return HttpResponse::error(400, u"Chưa nhận đủ dữ liệu của file"_s);
    // Copied first because erase invalidates the iterator, and storeFile still needs the path,
    // name and type. Once erased, the id cannot be completed a second time.
    const PendingUpload upload = it.value();
    m_uploads.erase(it);
    const AttachmentRow row = storeFile(upload.tempPath, upload.fileName, upload.contentType, upload.fileSize,
        claims.userId, upload.conversationId);
    return HttpResponse::json(m_json.attachment(row, Viewer {claims.userId, request.baseUrl}));
}

HttpResponse RestApi::uploadAvatar(const HttpRequest &request, const AccessClaims &claims)
{
    if (request.body.size() > m_limits.maxAvatarBytes + 64 * 1024)
        return HttpResponse::error(413, u"Ảnh quá lớn"_s);
    QList<FormPart> parts;
    if (!parseMultipart(request.contentType(), request.body, &parts))
        return HttpResponse::error(400, u"Dữ liệu multipart không hợp lệ"_s);
    const FormPart *avatar = findPart(parts, u"avatar"_s);
    if (!avatar)
        return HttpResponse::error(400, u"Thiếu ảnh đại diện"_s);
    // Decodes the whole picture from memory before anything is written, so data that cannot be
    // decoded gets 415 and leaves no file behind.
    if (QImage::fromData(avatar->data).isNull())
        return HttpResponse::error(415, u"File không phải là ảnh"_s);
    const QString fileName = sanitizeFileName(avatar->fileName);
    const QString temp =
        m_filesDir.absoluteFilePath(QString(u"incoming/"_s + QString::fromLatin1(randomToken(12))));
    if (!writeFile(temp, avatar->data, false))
        return HttpResponse::error(500, u"Không lưu được file"_s);
    const AttachmentRow row = storeFile(
        temp, fileName, contentTypeFor(avatar->contentType, fileName), avatar->data.size(), claims.userId, 0);
    // The store keeps a relative path, and the answer adds the base URL of this request, so saved
    // avatars do not depend on the address the server was reached by.
    m_store.setAvatar(claims.userId, QString(u"files/"_s + row.id));
    return HttpResponse::json(
        QJsonObject {{u"avatarUrl"_s, absoluteUrl(request.baseUrl, QString(u"files/"_s + row.id))}});
}

HttpResponse RestApi::serveFile(const HttpRequest &request, const QString &fileId)
{
    static const QRegularExpression idPattern(u"^[A-Za-z0-9_\\-]{8,64}$"_s);
    // Only the first segment counts, so an address may carry a readable name after the id, as in
    // files/<id>/photo.png.
    const QString id = fileId.section(u'/', 0, 0);
    // Text that does not look like an id never reaches the store. The file is opened by the path
    // saved in the row, not by one built from the request.
    const auto row = idPattern.match(id).hasMatch() ? m_store.attachment(id) : std::nullopt;
    if (!row)
        return HttpResponse::error(404, u"Không tìm thấy file"_s);
    QFile file(row->storagePath);
    if (!file.open(QIODevice::ReadOnly))
        return HttpResponse::error(404, u"Không tìm thấy file"_s);
    HttpResponse response;
    response.contentType = row->contentType.toLatin1();
    // HEAD gets the same type and extra headers without the content. The file is opened in both
    // cases, so one missing on disk gives 404 for HEAD too.
    if (request.method != "HEAD")
        response.body = file.readAll();
    // Makes browsers keep to the declared type instead of guessing another from the content, which
    // the download rule below depends on.
    response.extraHeaders.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
    // Header values are limited to ASCII, so the name is sent as percent-encoded UTF-8: "ảnh.png"
    // becomes %E1%BA%A3nh.png, and the filename* form tells the client to decode it.
    const QByteArray encodedName = QUrl::toPercentEncoding(row->fileName);
    // Anything but a picture is offered as a download, never rendered by a browser.
    const QByteArray disposition = row->contentType.startsWith(u"image/"_s) ? "inline" : "attachment";
    response.extraHeaders.append(qMakePair(
        QByteArray("Content-Disposition"), QByteArray(disposition + "; filename*=UTF-8''" + encodedName)));
    return response;
}

} // namespace devserver
