#pragma once

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QRgb>
#include <QString>
#include <QStringView>

// Pure decisions behind the drawing of a message: what kind of file an
// attachment is, how its size reads, the time under a bubble, which pieces of
// a text a search highlights and the letter an avatar shows. QML draws what
// these return; it never formats a value itself.
namespace message_format {

enum class FileKind {
    image,
    video,
    audio,
    pdf,
    wordProcessing,
    spreadsheet,
    presentation,
    archive,
    plainText,
    other,
};

struct FileType
{
    FileKind kind = FileKind::other;
    QRgb color = 0xFF1B72E8;
    QString icon; // ligature name in the bundled icon font
    bool operator==(const FileType &) const = default;
};

// The part of the name after its last ".", lower-cased; empty when the name
// has no "." or its only "." is the first character (".bashrc").
QString fileExtension(QStringView fileName);

// The kind of a file from its content type ("image/", "video/", "audio/"
// prefixes, compared case-sensitively as servers send them) or else its
// extension; the first matching kind wins, "other" when none does.
FileType fileTypeOf(QStringView fileName, QStringView contentType);

// "1023 B", "2 KB", "5.0 MB": bytes below 1024, kibibytes rounded to whole
// numbers below 1048576, mebibytes to one decimal above; halves round away
// from zero (1048575 bytes read "1024 KB").
QString formatSize(qint64 bytes);

// The time of day of a message in local time, "09:05"; empty for an invalid time.
QString timeText(const QDateTime &sentAt);

struct HighlightPiece
{
    QString text;
    bool hit = false;
    bool operator==(const HighlightPiece &) const = default;
};

// The text cut into plain pieces and search hits: every non-overlapping,
// case-insensitive occurrence of the query, left to right; the query is taken
// as typed (not trimmed). An empty query, or one that does not occur, gives
// the whole text as one plain piece; an empty text gives no pieces. The pieces
// always join back into the text.
QList<HighlightPiece> highlightPieces(const QString &text, const QString &query);

// The letter an avatar shows: the first character of the name (a whole
// grapheme, so an emoji or a decomposed accent stays intact), upper-cased;
// "?" for an empty name.
QString avatarInitial(const QString &name);

// The text cut to at most `limit` UTF-16 units, followed by "…" when it was
// longer; a surrogate pair is never split. What is drawn of a text a server
// or a person sent is bounded so: laying out one long unbroken word costs
// time that grows faster than its length, all of it on the GUI thread.
QString shortened(const QString &text, qsizetype limit);

// The most of a text a one-line preview (the pinned bar, the reply panel)
// holds: far more than any line shows.
constexpr qsizetype kPreviewLength = 500;

// The title over the first pinned message of the chat's pinned bar:
// "Tin nhắn đã ghim", with the count in brackets when there are several.
QString pinnedTitle(int count);

// One line for a pinned message: the sender's name, ": ", then "Hình ảnh" for
// a message with a picture (whatever its caption), else its text. Line breaks
// read as spaces: the preview is drawn on one line.
QString pinnedPreview(const QString &senderName, const QString &content, bool hasImage);

// The line under the sender's name in the reply panel: the text of the
// message answered (line breaks as spaces), else "Hình ảnh" for a picture,
// else "File đính kèm".
QString replyPreview(const QString &content, bool hasImage);

// "http://" or "https://" in any case, then everything up to the next white
// space, "<", ">" or double quote. Nothing is trimmed from a match: a full
// stop right after a link is part of it. The bubbles and the information
// panel's link list find links with it alike.
const QRegularExpression &linkPattern();

// Where a text holds a link: a range of its UTF-16 units and the address
// there (the text of the range).
struct LinkSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString url;
    qsizetype end() const { return start + length; }
    bool operator==(const LinkSpan &) const = default;
};

// Every match of linkPattern in `text`, left to right. Only the address
// forms the pattern names are links: another scheme ("javascript:",
// "file:") never is, whatever follows it.
QList<LinkSpan> linkSpans(const QString &text);

} // namespace message_format
