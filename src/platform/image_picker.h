#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

enum class ImageSource { camera, gallery };

namespace image_picker {

// A chosen picture, ready to upload: its file name and encoded bytes.
struct PickedImage
{
    QString fileName;
    QByteArray bytes;
};

// A picture file larger than this is refused before it is read.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// Lets the user choose a picture; absent when cancelled or unreadable (no
// regular file, larger than kMaxFileBytes, no picture). The desktop has no
// camera capture, so both sources open the file chooser.
QCoro::Task<std::optional<PickedImage>> pick(ImageSource source, int maxWidth);

// The picture narrowed to at most maxWidth pixels (aspect kept; a narrower
// picture is left as it is), encoded as JPEG, or PNG when it has
// transparency. Absent when the bytes are no picture.
std::optional<PickedImage> scaled(const QByteArray &bytes, const QString &fileName, int maxWidth);

} // namespace image_picker
