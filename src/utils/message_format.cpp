#include "utils/message_format.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace message_format {

namespace {

// Owns none of its text: the views point at literals and the list at an array that lives as long
// as the static table, so a row must not be built from temporary strings.
struct KindRow
{
    FileKind kind;
    QStringView contentTypePrefix; // empty: the content type never decides
    // Written in lower case and without the dot, since they are compared exactly with what
    // fileExtension returns.
    std::initializer_list<QStringView> extensions;
    QRgb color;
    QStringView icon;
};

const std::array<KindRow, 9> &kindTable()
{
    // Row order decides when the name and the content type disagree: "a.png" sent as "video/mp4"
    // is an image, because the image row is tested first.
    static const std::array<KindRow, 9> table {{
        {FileKind::image, u"image/", {u"png", u"jpg", u"jpeg", u"gif", u"webp", u"bmp", u"heic", u"svg"},
            0xFF16A34A, u"image"},
        {FileKind::video, u"video/", {u"mp4", u"mov", u"avi", u"mkv", u"webm", u"wmv", u"flv", u"3gp"},
            0xFFDB2777, u"movie"},
        {FileKind::audio, u"audio/", {u"mp3", u"wav", u"m4a", u"aac", u"ogg", u"flac", u"wma"}, 0xFF9333EA,
            u"music_note"},
        {FileKind::pdf, {}, {u"pdf"}, 0xFFDC2626, u"picture_as_pdf"},
        {FileKind::wordProcessing, {}, {u"doc", u"docx", u"odt", u"rtf"}, 0xFF2563EB, u"description"},
        {FileKind::spreadsheet, {}, {u"xls", u"xlsx", u"xlsm", u"csv", u"ods"}, 0xFF15803D, u"table_chart"},
        {FileKind::presentation, {}, {u"ppt", u"pptx", u"odp"}, 0xFFEA580C, u"slideshow"},
        {FileKind::archive, {}, {u"zip", u"rar", u"7z", u"tar", u"gz"}, 0xFFA16207, u"folder_zip"},
        {FileKind::plainText, {}, {u"txt", u"log", u"md", u"json", u"xml", u"ini"}, 0xFF475569, u"article"},
    }};
    return table;
}

// Lower-cases code point by code point, keeping each one whose lower case
// would change the text's length: positions in the result are positions in
// the original, so a hit found in one cuts the other at the same place.
QString lowerKeepingPositions(const QString &text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = out.at(i);
        // A full pair is lowered as one code point. A lone surrogate, also one at the very end,
        // falls through to the single-unit path below.
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, out.at(i + 1)));
            if (QChar::requiresSurrogates(lower)) {
                out[i] = QChar(QChar::highSurrogate(lower));
                out[i + 1] = QChar(QChar::lowSurrogate(lower));
            }
            i += 2;
            continue;
        }
        const char32_t lower = QChar::toLower(char32_t(c.unicode()));
        if (!QChar::requiresSurrogates(lower))
            out[i] = QChar(char16_t(lower));
        ++i;
    }
    return out;
}

} // namespace

QString fileExtension(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Covers both -1 (no dot) and 0 (a leading dot). "a.tar.gz" gives "gz", and "report." gives an
    // empty text.
    if (dot <= 0)
        return {};
    return fileName.mid(dot + 1).toString().toLower();
}

FileType fileTypeOf(QStringView fileName, QStringView contentType)
{
    const QString extension = fileExtension(fileName);
    for (const KindRow &row : kindTable()) {
        // The emptiness test is needed because every string starts with an empty prefix: without
        // it the pdf row would claim whatever reached it.
        const bool byType = !row.contentTypePrefix.isEmpty() && contentType.startsWith(row.contentTypePrefix);
        const bool byExtension = !extension.isEmpty() &&
            std::find(row.extensions.begin(), row.extensions.end(), QStringView(extension)) !=
                row.extensions.end();
        if (byType || byExtension)
            return {row.kind, row.color, row.icon.toString()};
    }
    return {FileKind::other, 0xFF1B72E8, u"insert_drive_file"_s};
}

QString formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    if (bytes < 1048576)
        return QString::number(std::llround(double(bytes) / 1024.0)) + u" KB"_s;
    // Tenths of a mebibyte; the division by a power of two is exact, so a half
    // is seen as a half and rounds up.
    const long long tenths = std::llround(double(bytes) * 10.0 / 1048576.0);
    // 1572864 bytes are 15 tenths, so "1.5 MB". There is no larger unit: 2 GiB reads "2048.0 MB".
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + u" MB"_s;
}

QString timeText(const QDateTime &sentAt)
{
    if (!sentAt.isValid())
        return {};
    return sentAt.toLocalTime().time().toString(u"HH:mm"_s);
}

QList<HighlightPiece> highlightPieces(const QString &text, const QString &query)
{
    QList<HighlightPiece> pieces;
    if (text.isEmpty())
        return pieces;
    // Past this point the query has at least one character, which the loop below relies on to move
    // forward.
    if (query.isEmpty() || query.size() > text.size()) {
        pieces.append({text, false});
        return pieces;
    }
    const QString lowerText = lowerKeepingPositions(text);
    const QString lowerQuery = lowerKeepingPositions(query);
    qsizetype p = 0;
    while (p < text.size()) {
        const qsizetype hit = lowerText.indexOf(lowerQuery, p);
        if (hit < 0)
            break;
        if (hit > p)
            pieces.append({text.mid(p, hit - p), false});
        pieces.append({text.mid(hit, query.size()), true});
        // Resuming after the hit keeps hits from overlapping: "aa" in "aaa" gives the hit "aa" and
        // the plain piece "a".
        p = hit + query.size();
    }
    if (p < text.size())
        pieces.append({text.mid(p), false});
    return pieces;
}

QString avatarInitial(const QString &name)
{
    if (name.isEmpty())
        return u"?"_s;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    return name.left(end > 0 ? end : 1).toUpper();
}

namespace {

// Replaces one character by one space, so "\r\n" becomes two spaces and the length stays the same.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

} // namespace

QString pinnedTitle(int count)
{
    return count > 1 ? u"Tin nhắn đã ghim ("_s + QString::number(count) + u')' : u"Tin nhắn đã ghim"_s;
}

QString shortened(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype end = std::max<qsizetype>(0, limit);
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString pinnedPreview(const QString &senderName, const QString &content, bool hasImage)
{
    return senderName + u": "_s + (hasImage ? u"Hình ảnh"_s : oneLine(shortened(content, kPreviewLength)));
}

QString replyPreview(const QString &content, bool hasImage)
{
    if (!content.isEmpty())
        return oneLine(shortened(content, kPreviewLength));
    return hasImage ? u"Hình ảnh"_s : u"File đính kèm"_s;
}

const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(https?://[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QList<LinkSpan> linkSpans(const QString &text)
{
    QList<LinkSpan> spans;
    // Most messages hold no link at all: the matcher is not run for them.
    if (!text.contains(QLatin1String("://")))
        return spans;
    QRegularExpressionMatchIterator it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        spans.append({match.capturedStart(0), match.capturedLength(0), match.captured(0)});
    }
    return spans;
}

} // namespace message_format
