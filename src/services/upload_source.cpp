#include "services/upload_source.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

QString cannotRead(const QString &fileName, const QString &why)
{
    return u"Cannot read file \"%1\": %2"_s.arg(fileName, why);
}

const QString kNotRegular = u"Not a regular file"_s;

// The file at `path` opened for reading, or null with the reason in `why`.
// Only a regular file is opened, and without waiting: opening a FIFO waits
// for a writer and a device may never answer, on the GUI thread. The check
// is made on what was opened, so a file swapped for a FIFO after it was
// picked (or between a check and the open) is refused too.
std::unique_ptr<QFile> openRegularFile(const QString &path, QString &why)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = qt_error_string(errno);
        return nullptr;
    }
    struct stat status
    { };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = kNotRegular;
        ::close(fd);
        return nullptr;
    }
    // Reads of a regular file never wait; the flag only had to get the open
    // past a FIFO.
    if (const int flags = ::fcntl(fd, F_GETFL); flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        why = file->errorString();
        ::close(fd);
        return nullptr;
    }
    return file;
#else
    // Windows keeps pipes and devices out of the folders of its file
    // systems; a path naming one anyway is no file.
    if (!QFileInfo(path).isFile()) {
        why = QFileInfo::exists(path) ? kNotRegular : u"No such file or directory"_s;
        return nullptr;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        why = file->errorString();
        return nullptr;
    }
    return file;
#endif
}

QString cameUpShort(const QString &fileName)
{
    return cannotRead(fileName, u"it became shorter while being uploaded"_s);
}

// A window [offset, offset + length) over another device, itself random
// access, so the network stack can rewind it when it resends.
class RangeDevice final : public QIODevice
{
public:
    RangeDevice(std::unique_ptr<QIODevice> inner, qint64 offset, qint64 length, QString fileName,
        std::shared_ptr<QString> readFailure)
        : m_inner(std::move(inner))
        , m_offset(offset)
        , m_length(length)
        , m_fileName(std::move(fileName))
        , m_readFailure(std::move(readFailure))
    {
        // Opened here so the caller gets a device ready to read. Unbuffered, because a block held
        // here as well would only be copied twice.
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // pos() counts from the start of the window. With offset 4194304, length 1000, pos() 900
        // and maxSize 500, this reads 100 bytes from 4195204 on. At the window's end the result is
        // 0, not an error.
        const qint64 wanted = std::min(maxSize, m_length - pos());
        if (wanted <= 0)
            return 0;
        // A seek on this device moves only its own pos(), so the inner device is positioned again
        // before each read.
        if (!m_inner->seek(m_offset + pos()))
            return fail(m_inner->errorString());
        qint64 done = 0;
        // The inner device may hand over less than asked, so this goes on until the request is
        // filled. A failure midway gives -1 even if some bytes arrived.
        while (done < wanted) {
            const qint64 n = m_inner->read(data + done, wanted - done);
            if (n < 0)
                return fail(m_inner->errorString());
            if (n == 0)
                return fail({}); // the file ends before the length it had
            done += n;
        }
        return done;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // An empty reason means the data ended early. The message goes to the error string for whoever
    // holds the device, and to the shared string, which outlives the device.
    qint64 fail(const QString &why)
    {
        const QString message = why.isEmpty() ? cameUpShort(m_fileName) : cannotRead(m_fileName, why);
        setErrorString(message);
        if (m_readFailure)
            *m_readFailure = message;
        return -1;
    }

    std::unique_ptr<QIODevice> m_inner;
    qint64 m_offset;
    qint64 m_length;
    QString m_fileName;
    std::shared_ptr<QString> m_readFailure;
};

} // namespace

QString UploadSource::fileNameOf(const QString &path)
{
    // Paths from Qt use "/" on every system, Windows paths "\"; either way
    // only the last segment is the file's name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    // With no separator both searches give -1, so the whole path is kept. "C:\a/b.png" has its
    // last separator at 4 and gives "b.png".
    return path.mid(cut + 1);
}

QCoro::Task<UploadSource> UploadSource::fromXFile(QString localPath)
{
    const QString name = fileNameOf(localPath);
    const QFileInfo info(localPath);
    if (localPath.isEmpty() || !info.exists())
        throw UploadReadError(cannotRead(name, u"No such file or directory"_s));
    if (!info.isFile())
        throw UploadReadError(cannotRead(name, kNotRegular));
    auto data = std::make_shared<Data>();
    data->fileName = name;
    data->fileSize = info.size();
    data->path = info.absoluteFilePath();
    co_return UploadSource(std::move(data));
}

QCoro::Task<UploadSource> UploadSource::fromPlatformFile(QUrl file)
{
    if (!file.isLocalFile())
        throw UploadReadError(cannotRead(file.fileName(), u"Not a local file"_s));
    co_return co_await fromXFile(file.toLocalFile());
}

UploadSource UploadSource::fromBytes(QString fileName, QByteArray bytes)
{
    auto data = std::make_shared<Data>();
    data->fileName = std::move(fileName);
    // Taken before the move below empties the array. The path stays empty, which selects the
    // in-memory branch.
    data->fileSize = bytes.size();
    data->bytes = std::move(bytes);
    return UploadSource(std::move(data));
}

std::unique_ptr<QIODevice> UploadSource::openRange(
    qint64 offset, qint64 length, std::shared_ptr<QString> readFailure) const
{
    offset = std::clamp<qint64>(offset, 0, m_data->fileSize);
    length = std::clamp<qint64>(length, 0, m_data->fileSize - offset);
    std::unique_ptr<QIODevice> inner;
    if (m_data->path.isEmpty()) {
        // Shares the source's bytes; nothing is copied.
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(m_data->bytes);
        // The range device does its own positioning; a second buffer would only copy.
        buffer->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        inner = std::move(buffer);
    } else {
        QString why;
        inner = openRegularFile(m_data->path, why);
        if (!inner) {
            const QString message = cannotRead(m_data->fileName, why);
            if (readFailure)
                *readFailure = message;
            throw UploadReadError(message);
        }
    }
    return std::make_unique<RangeDevice>(std::move(inner), offset, length, m_data->fileName, readFailure);
}

QCoro::Generator<QByteArray> UploadSource::openRead() const
{
    // The reader owns a copy: a generator runs after this call returns.
    return readWindows(*this);
}

QCoro::Generator<QByteArray> UploadSource::readWindows(UploadSource source)
{
    // 10 MiB comes out as blocks of 4, 4 and 2 MiB; an empty source yields none. Each device is
    // gone before its block is yielded, so no file stays open while the consumer works.
    for (qint64 offset = 0; offset < source.fileSize(); offset += kReadWindow) {
        const qint64 length = std::min(kReadWindow, source.fileSize() - offset);
        QByteArray block(length, Qt::Uninitialized);
        readExactly(source.openRange(offset, length), block.data(), length);
        co_yield std::move(block);
    }
}

// Owns the device, so it is closed on return. A single read is enough because RangeDevice fills
// the request or fails, which also lets callers pass uninitialized memory.
void UploadSource::readExactly(std::unique_ptr<QIODevice> device, char *into, qint64 length)
{
    if (device->read(into, length) != length)
        throw UploadReadError(device->errorString());
}

QByteArray UploadSource::readAll() const
{
    if (m_data->path.isEmpty())
        return m_data->bytes;
    // Every window lands in place in one array of the final size.
    QByteArray all(m_data->fileSize, Qt::Uninitialized);
    for (qint64 offset = 0; offset < m_data->fileSize; offset += kReadWindow) {
        const qint64 length = std::min(kReadWindow, m_data->fileSize - offset);
        readExactly(openRange(offset, length), all.data() + offset, length);
    }
    return all;
}
