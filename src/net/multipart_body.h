#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A multipart/form-data body kept as a recipe rather than as bytes: every send
// opens it afresh with the same boundary, re-reading
// file parts from their sources. That is what lets a request that got a 401 be
// sent again with an intact body.
class MultipartBody
{
public:
    // Opens a fresh, readable, random-access device over a file part's bytes.
    // Called once per send. May throw; the error reaches the caller unchanged.
    using Opener = std::function<std::unique_ptr<QIODevice>()>;

    struct Part
    {
        QString name;
        std::optional<QString> fileName; // absent for a text field
        QByteArray contentType; // no Content-Type header when empty
        QByteArray data; // the field's value, or in-memory file bytes
        Opener open; // when set, the file's bytes come from here instead of `data`
    };

    MultipartBody(); // with a random boundary
    explicit MultipartBody(QByteArray boundary);

    void addField(const QString &name, const QString &value);
    void addFile(
        const QString &name, const QString &fileName, const QByteArray &contentType, QByteArray bytes);
    void addFile(const QString &name, const QString &fileName, const QByteArray &contentType, Opener open);

    const QByteArray &boundary() const { return m_boundary; }
    const QList<Part> &parts() const { return m_parts; }

    // The body as it goes on the wire, for a transport that streams it: the
    // framing as bytes, each file part as a freshly opened device of `size`
    // bytes. Throws what an opener throws, or std::runtime_error when an
    // opener gives no device.
    struct Piece
    {
        QByteArray bytes;
        std::unique_ptr<QIODevice> device; // when set, the piece's bytes come from here
        qint64 size = 0;
    };
    std::vector<Piece> open() const;
    // "multipart/form-data; boundary=..." for the request header.
    QByteArray contentType() const;

    // The Content-Disposition value of a part: the name and file name quoted,
    // with `"`, CR and LF percent-escaped the way browsers do it.
    static QByteArray contentDisposition(const QString &name, const std::optional<QString> &fileName);

private:
    QByteArray m_boundary;
    QList<Part> m_parts;
};
