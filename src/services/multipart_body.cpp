/*
 * Collects form fields and files as parts, then turns them into one multipart/form-data body for a
 * Qt network request. Adding a part only records it; openers run in build, which leaves the list
 * unchanged, so each build opens its devices anew. The boundary is set at construction and reused
 * by every build.
 */
#include "multipart_body.h"

#include <QHttpMultiPart>
#include <QRandomGenerator>
#include <stdexcept>

namespace {

// Percent-encodes CR, LF and the double quote, which would otherwise end the quoted value or
// header line early: a"b becomes "a%22b".
QByteArray quoted(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace("\r", "%0D").replace("\n", "%0A").replace("\"", "%22");
    return QByteArray('"' + bytes + '"');
}

QByteArray randomBoundary()
{
    QByteArray digits;
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < 24; ++i)
        digits.append(char('0' + random->bounded(10)));
    return QByteArray("vesk-boundary-" + digits);
}

} // namespace

MultipartBody::MultipartBody()
    : m_boundary(randomBoundary())
{ }

MultipartBody::MultipartBody(QByteArray boundary)
    : m_boundary(std::move(boundary))
{ }

void MultipartBody::addField(const QString &name, const QString &value)
{
    m_parts.append(Part {name, std::nullopt, {}, value.toUtf8(), {}});
}

void MultipartBody::addFile(
    const QString &name, const QString &fileName, const QByteArray &contentType, QByteArray bytes)
{
    m_parts.append(Part {name, fileName, contentType, std::move(bytes), {}});
}

void MultipartBody::addFile(
    const QString &name, const QString &fileName, const QByteArray &contentType, Opener open)
{
    m_parts.append(Part {name, fileName, contentType, {}, std::move(open)});
}

QByteArray MultipartBody::contentDisposition(const QString &name, const std::optional<QString> &fileName)
{
    QByteArray value = "form-data; name=" + quoted(name);
    // An empty file name still writes the parameter; only an absent one, as addField stores,
    // leaves it out.
    if (fileName)
        value += "; filename=" + quoted(*fileName);
    return value;
}

// The caller owns the result when parent is null. If an opener gives no readable device this
// throws, and the unique_ptr frees the devices already attached.
QHttpMultiPart *MultipartBody::build(QObject *parent) const
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    multipart->setBoundary(m_boundary);
    for (const Part &part : m_parts) {
        QHttpPart httpPart;
        httpPart.setRawHeader("Content-Disposition", contentDisposition(part.name, part.fileName));
        if (!part.contentType.isEmpty())
            httpPart.setRawHeader("Content-Type", part.contentType);
        if (part.open) {
            std::unique_ptr<QIODevice> device = part.open();
            if (!device || !device->isReadable())
                throw std::runtime_error("the file to upload could not be opened");
            // setBodyDevice takes no ownership, so the multipart becomes the parent and keeps the
            // device alive until it is destroyed itself.
            device->setParent(multipart.get());
            httpPart.setBodyDevice(device.release());
        } else {
            httpPart.setBody(part.data);
        }
        multipart->append(httpPart);
    }
    multipart->setParent(parent);
    return multipart.release();
}
