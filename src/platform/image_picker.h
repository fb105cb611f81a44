#pragma once

#include "services/upload_source.h"

#include <QCoroTask>
#include <QImage>
#include <optional>

enum class ImageSource { camera, gallery };

namespace image_picker {

// Lets the user choose a picture; absent when cancelled or unreadable. The
// desktop has no camera capture, so both sources open the file chooser.
QCoro::Task<std::optional<UploadSource>> pick(ImageSource source, int maxWidth);

// The picture narrowed to at most maxWidth pixels (aspect kept; a narrower
// picture is left as it is), encoded as JPEG, or PNG when it has
// transparency. Absent when the bytes are no picture.
std::optional<UploadSource> scaled(const QByteArray &bytes, const QString &fileName, int maxWidth);

} // namespace image_picker
