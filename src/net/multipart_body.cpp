/*
 * Collects form parts and lays them out as the pieces of a multipart body. Text fields and
 * in-memory files are copied into the framing bytes, while a part with an opener becomes a piece
 * of its own that holds a device. StreamingRequest sums the piece sizes for Content-Length and
 * then sends the pieces in order, so both must describe the same bytes.
 */
#include "net/multipart_body.h"

#include <QRandomGenerator>
#include <stdexcept>
#include <utility>

namespace {

QByteArray quoted(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // A raw quote would end the quoted string, and a raw line break the header line; a"b.txt goes
    // out as "a%22b.txt".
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
    if (fileName)
        value += "; filename=" + quoted(*fileName);
    return value;
}

QByteArray MultipartBody::contentType() const
{
    return QByteArray("multipart/form-data; boundary=\"" + m_boundary + '"');
}

std::vector<MultipartBody::Piece> MultipartBody::open() const
{
    // The usual framing: a delimiter line, the part's
    // headers, a blank line, the bytes, CRLF; a closing delimiter at the end.
    std::vector<Piece> pieces;
    // Gathers bytes across parts until a device interrupts them. A form without openers gives one
    // piece; a single part with an opener gives three: framing, device, closing framing.
    QByteArray framing;
    for (const Part &part : m_parts) {
        framing += "--" + m_boundary +
            "\r\nContent-Disposition: " + contentDisposition(part.name, part.fileName) + "\r\n";
        if (!part.contentType.isEmpty())
            framing += "Content-Type: " + part.contentType + "\r\n";
        framing += "\r\n";
        if (part.open) {
            // If an opener throws or gives no readable device, the devices already opened are
            // closed as `pieces` is destroyed.
            std::unique_ptr<QIODevice> device = part.open();
            if (!device || !device->isReadable())
                throw std::runtime_error("the file to upload could not be opened");
            // Flushes the framing ahead of the file and leaves it empty, so that the CRLF after
            // the file starts the next piece.
            pieces.push_back(Piece {std::exchange(framing, {}), nullptr, 0});
            // Read before the move below, which leaves `device` null.
            const qint64 size = device->size();
            pieces.push_back(Piece {{}, std::move(device), size});
        } else {
            framing += part.data;
        }
        framing += "\r\n";
    }
    framing += "--" + m_boundary + "--\r\n";
    pieces.push_back(Piece {std::move(framing), nullptr, 0});
    for (Piece &piece : pieces) {
        if (!piece.device)
            piece.size = piece.bytes.size();
    }
    return pieces;
}
