/*
 * Splits a multipart/form-data body into a list of parts held in memory. The boundary comes from
 * the Content-Type header, then the body is walked from delimiter to delimiter, and each part's
 * headers supply its name, file name and type. Callers parse first and then look parts up by field
 * name; the pointers they get back point into their own list.
 */
#include "multipart.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

namespace {

// An empty result stands for all failures: another content type, no boundary, or one longer than
// 200 bytes. Only the comparisons are lowercased, because the boundary itself is case-sensitive.
// For example, boundary="aB1" gives aB1.
QByteArray boundaryOf(const QByteArray &contentType)
{
    if (!contentType.toLower().startsWith("multipart/form-data"))
        return {};
    for (QByteArray param : contentType.split(';')) {
        param = param.trimmed();
        if (param.toLower().startsWith("boundary=")) {
            QByteArray value = param.mid(9).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value.size() <= 200 ? value : QByteArray();
        }
    }
    return {};
}

// Reads name="..." or filename="..." from a Content-Disposition value.
QString dispositionParam(const QByteArray &value, const QByteArray &key)
{
    const QByteArray needle = key + "=\"";
    qsizetype from = 0;
    while ((from = value.indexOf(needle, from)) >= 0) {
        // "name=" must not match the tail of "filename=".
        if (from > 0 && value[from - 1] != ' ' && value[from - 1] != ';') {
            // With filename="a.png"; name="file" and the key name, the first hit sits inside
            // filename, preceded by an e, so the search moves on to the real name.
            from += needle.size();
            continue;
        }
        const qsizetype start = from + needle.size();
        const qsizetype end = value.indexOf('"', start);
        if (end < 0)
            return {};
        return QString::fromUtf8(value.mid(start, end - start));
    }
    return {};
}

} // namespace

// Parts are appended as they are found, so after a false return the list may already hold some of
// them.
bool parseMultipart(const QByteArray &contentType, const QByteArray &body, QList<FormPart> *parts)
{
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty())
        return false;
    const QByteArray delimiter = "--" + boundary;
    // Text before the first delimiter is skipped. From here on, pos is at the start of a delimiter
    // whenever the loop begins.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return false;
    for (;;) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return true; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return false;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            return false;
        FormPart part;
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = dispositionParam(value, "name");
                part.fileName = dispositionParam(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headerEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data, so file
        // bytes come out unchanged. An empty field has next equal to dataStart and gives empty
        // data.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), dataStart);
        if (next < 0)
            return false;
        part.data = body.mid(dataStart, next - dataStart);
        parts->append(part);
        // Skips only the line break, leaving pos on the two dashes as the loop expects.
        pos = next + 2;
    }
}

// The first part wins when a name occurs twice. The pointer is valid only while the list lives and
// is not changed.
const FormPart *findPart(const QList<FormPart> &parts, const QString &name)
{
    for (const FormPart &part : parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

} // namespace devserver
