/*
 * Turns a file the user chooses into an upload-ready picture. pick() waits for the chooser, opens
 * the file as an UploadSource and checks its size, then lets a pool thread read it and run
 * scaled(); a future brings the result back to the waiting coroutine.
 */
#include "image_picker.h"

#include "platform/file_chooser.h"
#include "services/upload_source.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFileInfo>
#include <QImage>
#include <QPromise>
#include <QThreadPool>

using namespace Qt::Literals::StringLiterals;

namespace image_picker {

std::optional<PickedImage> scaled(const QByteArray &bytes, const QString &fileName, int maxWidth)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return std::nullopt;
    // With maxWidth 1000, a 4000x3000 picture becomes 1000x750.
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    const bool png = image.hasAlphaChannel();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : 90))
        return std::nullopt;
    // The extension follows the new encoding, not the old name: an opaque "trip.day1.webp" becomes
    // "trip.day1.jpg".
    const QString base = QFileInfo(fileName).completeBaseName();
    return PickedImage {
        QString((base.isEmpty() ? u"avatar"_s : base) + (png ? u".png"_s : u".jpg"_s)), encoded};
}

QCoro::Task<std::optional<PickedImage>> pick(ImageSource, int maxWidth)
{
    const QList<QUrl> chosen = co_await file_chooser::choose(QFileDialog::ExistingFile,
        QStandardPaths::PicturesLocation, u"Ảnh (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"_s);
    if (chosen.isEmpty())
        co_return std::nullopt;
    UploadSource source;
    try {
        source = co_await UploadSource::fromPlatformFile(chosen.constFirst());
    } catch (const UploadReadError &) {
        co_return std::nullopt;
    }
    if (source.fileSize() > kMaxFileBytes)
        co_return std::nullopt;
    // Read and decoded away from the GUI thread: a photograph of many
    // megapixels takes a while to decode.
    auto promise = std::make_shared<QPromise<std::optional<PickedImage>>>();
    QFuture<std::optional<PickedImage>> done = promise->future();
    promise->start();
    // The task holds its own copies and a share of the promise, so it depends on nothing in the
    // coroutine's frame.
    QThreadPool::globalInstance()->start([promise, source, maxWidth] {
        std::optional<PickedImage> picked;
        // A read error must be caught here: the result is then absent but still delivered, and the
        // wait below ends.
        try {
            picked = scaled(source.readAll(), source.fileName(), maxWidth);
        } catch (const UploadReadError &) { }
        promise->addResult(std::move(picked));
        promise->finish();
    });
    co_return co_await done;
}

} // namespace image_picker
