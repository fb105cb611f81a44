#pragma once

#include <QByteArray>
#include <QCoroGenerator>
#include <QCoroTask>
#include <QIODevice>
#include <QString>
#include <QUrl>
#include <memory>
#include <stdexcept>

// A file to upload that could not be opened or read (missing, a folder, a
// FIFO or device, no permission, or shorter than when the upload began). Its text says which
// file and why; it reaches the caller unchanged, never as a network error.
class UploadReadError : public std::runtime_error
{
public:
    explicit UploadReadError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }

    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One file to upload, read lazily: its name and length are taken when the
// source is made, its bytes only when an upload asks for them. Copies share
// the same file (or the same bytes).
class UploadSource
{
public:
    // Reads go to the file in windows of this size, so a large file never
    // sits in memory whole.
    static constexpr qint64 kReadWindow = 4 * 1024 * 1024;

    // An empty, nameless source (so results can be waited for by value).
    UploadSource()
        : m_data(std::make_shared<const Data>())
    { }

    // A file dropped onto the chat pane, as a local path. Takes the length
    // first; a missing file or a folder is an UploadReadError.
    static QCoro::Task<UploadSource> fromXFile(QString localPath);
    // A file chosen in the file picker (a "file:" URL); same rules.
    static QCoro::Task<UploadSource> fromPlatformFile(QUrl file);
    // Bytes already in memory (a scaled picture, a pasted image).
    static UploadSource fromBytes(QString fileName, QByteArray bytes);

    // The last segment of a path, split at "/" and "\".
    static QString fileNameOf(const QString &path);

    const QString &fileName() const { return m_data->fileName; }
    // In bytes, as it was when the source was made.
    qint64 fileSize() const { return m_data->fileSize; }
    // Empty for an in-memory source.
    const QString &path() const { return m_data->path; }

    // A fresh read of the whole file: successive blocks of at most
    // kReadWindow bytes, in order. Stopping early closes the file. Throws
    // UploadReadError when the file cannot be opened or comes up short.
    QCoro::Generator<QByteArray> openRead() const;
    // The whole file in one array (no copy for an in-memory source).
    QByteArray readAll() const;

    // A fresh, read-only, random-access device over the bytes from `offset`
    // to `offset + length` (cut at fileSize). Opening it again re-reads the
    // file. Throws UploadReadError when the file cannot be opened or is no
    // longer a regular file (never waiting on a FIFO put in its place); a read
    // that comes up short fails the device's read and records why in
    // `readFailure` (when given).
    std::unique_ptr<QIODevice> openRange(
        qint64 offset, qint64 length, std::shared_ptr<QString> readFailure = nullptr) const;

private:
    struct Data
    {
        QString fileName;
        qint64 fileSize = 0;
        QString path;
        QByteArray bytes; // the contents of an in-memory source
    };

    static QCoro::Generator<QByteArray> readWindows(UploadSource source);
    static void readExactly(std::unique_ptr<QIODevice> device, char *into, qint64 length);

    explicit UploadSource(std::shared_ptr<const Data> data)
        : m_data(std::move(data))
    { }

    std::shared_ptr<const Data> m_data;
};
