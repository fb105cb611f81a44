/*
 * Lets the user choose an image file and re-encodes it for upload. pick() opens the dialog,
 * suspends until it has finished, then reads the file and gives its bytes to scaled(), which
 * decodes, narrows and encodes them.
 */
#include "image_picker.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace image_picker {

std::optional<PickedImage> scaled(const QByteArray &bytes, const QString &fileName, int maxWidth)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return std::nullopt;
    // Only the width counts: with maxWidth 500, a 2000x1000 picture becomes 500x250, while a
    // 400x3000 one keeps its size.
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    // This looks at the pixel format, so a picture with an alpha channel becomes PNG even if every
    // pixel is opaque.
    const bool png = image.hasAlphaChannel();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : 90))
        return std::nullopt;
    // Only the last suffix is replaced: "trip.old.webp" becomes "trip.old.jpg" when it has no
    // alpha channel.
    const QString base = QFileInfo(fileName).completeBaseName();
    return PickedImage {
        QString((base.isEmpty() ? u"avatar"_s : base) + (png ? u".png"_s : u".jpg"_s)), encoded};
}

QCoro::Task<std::optional<PickedImage>> pick(ImageSource, int maxWidth)
{
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QString(),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        u"Ảnh (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"_s);
    // The dialog deletes itself once closed, so it is held in a QPointer and tested again after
    // the wait.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    const QString path = dialog->selectedFiles().constFirst();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return scaled(file.readAll(), QFileInfo(path).fileName(), maxWidth);
}

} // namespace image_picker
