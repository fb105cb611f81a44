/*
 * Follows a chat message from its JSON to what is drawn, spoken and offered in its menu. The first
 * slots check plain functions on text, sizes, links and file types; the middle ones build a
 * BubbleValue, either from a parsed message or from a map of fields, and lay it out in the card,
 * chip and highlight items without a window. The last ones load pictures from servers on the
 * loopback address and watch an item's status change as the download and the decode finish. Those
 * depend on a running event loop and on the global thread pool, which the slots share, so a slot
 * that blocks the pool has to free it before it returns.
 */
#include "models/message_dto.h"
#include "platform/image_cache.h"
#include "support/test_http_server.h"
#include "utils/message_format.h"
#include "widgets/message/bubble_presentation.h"
#include "widgets/message/bubble_value.h"
#include "widgets/message/highlight_text.h"
#include "widgets/message/message_card.h"
#include "widgets/message/message_menu.h"
#include "widgets/message/message_presenters.h"
#include "widgets/message/reaction_chips.h"
#include "widgets/message/round_image.h"

#include <QBuffer>
#include <QDirIterator>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <boost/json/parse.hpp>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using message_format::FileKind;
using BubbleForm = bubble_presentation::Form;

namespace {

// Parses one JSON object and then overwrites its time, so a row may leave sentAt out and still
// expect "09:05". Malformed JSON, or JSON whose top level is not an object, throws out of the
// calling slot.
MessageDto messageFrom(const char *json)
{
    MessageDto m = MessageDto::fromJson(boost::json::parse(json).as_object());
    // Built without a time zone, the value is local time, and the expected text is the same on a
    // machine in any zone. The 42 seconds show that seconds are dropped.
    m.sentAt = QDateTime(QDate(2026, 12, 15), QTime(9, 5, 42));
    return m;
}

// Pieces written out with the hits in brackets: "B[an] [an] [AN]H".
QString bracketed(const QList<message_format::HighlightPiece> &pieces)
{
    // Two hits side by side come out as "[aa][aa]", so a merged hit would be noticed. Neighbouring
    // plain pieces leave no mark, and the joined string alone can't tell one from two.
    QString out;
    for (const auto &piece : pieces)
        out += piece.hit ? u'[' + piece.text + u']' : piece.text;
    return out;
}

// A text with its link spans in brackets: "a [https://x.vn] b".
QString bracketedLinks(const QString &text)
{
    // Copies the plain text up to a link, then the link's own url in brackets, and moves on to the
    // link's end. This needs spans in ascending order without overlap. Because the url is used and
    // not the slice of text, a url that differs from its range shows up in the comparison.
    QString out;
    qsizetype at = 0;
    for (const message_format::LinkSpan &link : message_format::linkSpans(text)) {
        out += text.mid(at, link.start - at) + u'[' + link.url + u']';
        at = link.end();
    }
    return out + text.mid(at);
}

// Encodes a one-colour picture in memory, so the tests need no image files. The buffer must be
// open for writing before save, and the format is named because a buffer has no file suffix to
// take it from.
QByteArray png(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Pictures on a loopback web server, as the chat server serves them.
struct PictureServer : TestHttpServer
{
    QUrl url(const QString &name) const { return baseUrl().resolved(QUrl(name)); }
    // Registers the answer before handing out its address, so the address can be requested at
    // once. The type announced is image/png whatever the bytes are; a test that serves something
    // else therefore depends on the bytes being examined, not the header.
    QUrl serve(const QString &name, const QByteArray &bytes)
    {
        on("GET", u'/' + name, TestReply {200, bytes, "image/png", {}});
        return url(name);
    }
};

} // namespace

class TestMessageFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows in which name and type disagree fix the precedence. clip.pdf sent as video/mp4 is a
    // video, yet cover.png sent as audio/mpeg is an image, so neither the type nor the extension
    // wins outright: the kind that comes earlier in the table does. Reordering that table changes
    // these results.
    void fileTypeOf_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<FileKind>("kind");
        QTest::addColumn<QString>("icon");
        QTest::newRow("photo.JPG, generic type: extension lower-cased")
            << u"photo.JPG"_s << u"application/octet-stream"_s << FileKind::image << u"image"_s;
        QTest::newRow("image type without extension")
            << u"scan"_s << u"image/png"_s << FileKind::image << u"image"_s;
        // The extension is folded to lower case but the content type is not, so "IMAGE/PNG"
        // matches nothing, "bin" matches nothing either, and the fallback kind is left.
        QTest::newRow("content type is case-sensitive")
            << u"blob.bin"_s << u"IMAGE/PNG"_s << FileKind::other << u"insert_drive_file"_s;
        QTest::newRow("type before extension: video beats .pdf")
            << u"clip.pdf"_s << u"video/mp4"_s << FileKind::video << u"movie"_s;
        QTest::newRow("audio type") << u"voice"_s << u"audio/ogg"_s << FileKind::audio << u"music_note"_s;
        QTest::newRow("table order: image extension before audio type")
            << u"cover.png"_s << u"audio/mpeg"_s << FileKind::image << u"image"_s;
        QTest::newRow("report.tar.gz is an archive")
            << u"report.tar.gz"_s << QString() << FileKind::archive << u"folder_zip"_s;
        // The leading dot begins the name and not an extension. The row also shows that the type
        // text/plain does not by itself make a file plainText.
        QTest::newRow(".bashrc has no extension")
            << u".bashrc"_s << u"text/plain"_s << FileKind::other << u"insert_drive_file"_s;
        // Here a second dot follows the leading one, so "json" counts as the extension.
        QTest::newRow("dot file with an extension")
            << u".config.json"_s << QString() << FileKind::plainText << u"article"_s;
        // Nothing follows the dot, which leaves an empty extension and the fallback kind, the same
        // as for a name with no dot.
        QTest::newRow("trailing dot")
            << u"notes."_s << QString() << FileKind::other << u"insert_drive_file"_s;
        QTest::newRow("pdf") << u"Hợp đồng.PDF"_s << u"application/pdf"_s << FileKind::pdf
                             << u"picture_as_pdf"_s;
        QTest::newRow("docx") << u"a.docx"_s << QString() << FileKind::wordProcessing << u"description"_s;
        QTest::newRow("xlsm") << u"b.xlsm"_s << QString() << FileKind::spreadsheet << u"table_chart"_s;
        QTest::newRow("odp") << u"c.odp"_s << QString() << FileKind::presentation << u"slideshow"_s;
        QTest::newRow("7z") << u"d.7z"_s << QString() << FileKind::archive << u"folder_zip"_s;
        QTest::newRow("log") << u"e.log"_s << QString() << FileKind::plainText << u"article"_s;
        QTest::newRow("3gp") << u"f.3GP"_s << QString() << FileKind::video << u"movie"_s;
        QTest::newRow("unknown") << u"g.exe"_s << u"application/x-msdownload"_s << FileKind::other
                                 << u"insert_drive_file"_s;
        QTest::newRow("empty") << QString() << QString() << FileKind::other << u"insert_drive_file"_s;
    }
    void fileTypeOf()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, contentType);
        QFETCH(FileKind, kind);
        QFETCH(QString, icon);
        const message_format::FileType type = message_format::fileTypeOf(fileName, contentType);
        QCOMPARE(type.kind, kind);
        QCOMPARE(type.icon, icon);
    }

    // One name for each kind, with an empty content type so that the extension alone decides. The
    // last name, "a", has no extension and takes the fallback colour. Values are written as alpha,
    // red, green, blue, and FF in front means opaque.
    void fileTypeColours()
    {
        const std::pair<const char16_t *, QRgb> rows[] = {{u"a.png", 0xFF16A34A}, {u"a.mp4", 0xFFDB2777},
            {u"a.mp3", 0xFF9333EA}, {u"a.pdf", 0xFFDC2626}, {u"a.doc", 0xFF2563EB}, {u"a.csv", 0xFF15803D},
            {u"a.ppt", 0xFFEA580C}, {u"a.zip", 0xFFA16207}, {u"a.txt", 0xFF475569}, {u"a", 0xFF1B72E8}};
        for (const auto &[name, colour] : rows)
            QCOMPARE(message_format::fileTypeOf(QStringView(name), {}).color, colour);
    }

    // Below 1024 the bytes are written out, below 1048576 whole kilobytes, and from there on
    // megabytes with one decimal, however large. The rows sit on both sides of each border and of
    // each rounding point.
    void formatSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0 B"_s;
        QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
        QTest::newRow("1024") << qint64(1024) << u"1 KB"_s;
        // 1536 / 1024 is exactly 1.5 and goes up to 2, while 1535 / 1024 is just under 1.5 and
        // goes down to 1.
        QTest::newRow("1536 rounds half up") << qint64(1536) << u"2 KB"_s;
        QTest::newRow("1535") << qint64(1535) << u"1 KB"_s;
        // The unit is chosen from the byte count before rounding. 1048575 is still below the
        // megabyte border, and its 1023.999 KB rounds to 1024 without moving up to "1.0 MB".
        QTest::newRow("1048575 reads 1024 KB") << qint64(1048575) << u"1024 KB"_s;
        QTest::newRow("1048576") << qint64(1048576) << u"1.0 MB"_s;
        QTest::newRow("5 MiB") << qint64(5) * 1048576 << u"5.0 MB"_s;
        // 1310720 / 1048576 is exactly 1.25. The usual printf rounding would take the tie to the
        // even digit and write 1.2, so the expected 1.3 requires rounding that is done explicitly.
        QTest::newRow("1.25 MiB rounds half up") << qint64(1310720) << u"1.3 MB"_s;
        QTest::newRow("1.049 MiB") << qint64(1100000) << u"1.0 MB"_s;
        // 10443571 / 1048576 is about 9.9598, so rounding the tenths has to carry into the whole
        // part: 10.0, not 9.10 or 9.9.
        QTest::newRow("9.96 MiB carries") << qint64(10443571) << u"10.0 MB"_s;
        // The largest count is one byte short of 2 to the power 63, which divided by 2 to the
        // power 20 rounds to 8796093022208.0. Adding a rounding half to the byte count first would
        // overflow here.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << u"8796093022208.0 MB"_s;
    }
    void formatSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(message_format::formatSize(bytes), text);
    }

    // The seconds are cut off and not rounded: 09:05:59 stays 09:05, and 23:59:59.999 does not
    // turn into 00:00. The date is left out even for another year, and an invalid time gives an
    // empty text.
    void timeText_data()
    {
        QTest::addColumn<QDateTime>("sentAt");
        QTest::addColumn<QString>("text");
        QTest::newRow("padded") << QDateTime(QDate(2026, 1, 2), QTime(9, 5, 59)) << u"09:05"_s;
        QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 2), QTime(0, 0)) << u"00:00"_s;
        QTest::newRow("late, another year")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)) << u"23:59"_s;
        QTest::newRow("invalid") << QDateTime() << QString();
    }
    void timeText()
    {
        QFETCH(QDateTime, sentAt);
        QFETCH(QString, text);
        QCOMPARE(message_format::timeText(sentAt), text);
    }

    // The expected column repeats the text with its links in brackets, so a row whose two texts
    // are equal says that nothing in it is a link.
    void linkSpans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("links");
        QTest::newRow("several") << u"xem https://a.vn/tai-lieu và http://b.vn/x?y=1&z=2 nhé"_s
                                 << u"xem [https://a.vn/tai-lieu] và [http://b.vn/x?y=1&z=2] nhé"_s;
        QTest::newRow("at both ends")
            << u"https://a.vn giữa https://b.vn"_s << u"[https://a.vn] giữa [https://b.vn]"_s;
        QTest::newRow("the whole text") << u"https://a.vn"_s << u"[https://a.vn]"_s;
        // The scheme is matched in any case while the address is returned as typed. Letters
        // outside ASCII, such as those of "Đường", stay inside the link.
        QTest::newRow("capitals") << u"Mở HTTPS://A.VN/Đường và Http://b.vn"_s
                                  << u"Mở [HTTPS://A.VN/Đường] và [Http://b.vn]"_s;
        // Nothing is trimmed after a link (as the information panel lists
        // them); what comes before it is not part of it, and a quote, angle
        // brackets, a space or a line break end it.
        QTest::newRow("next to punctuation")
            << u"(https://a.vn), \"https://b.vn\" <https://c.vn>\nhttps://d.vn."_s
            << u"([https://a.vn),] \"[https://b.vn]\" <[https://c.vn]>\n[https://d.vn.]"_s;
        QTest::newRow("touching a word before") << u"xemhttps://a.vn"_s << u"xem[https://a.vn]"_s;
        // A link can be opened with one click, so the accepted schemes are a closed list of http
        // and https. A scheme added to the matcher would have to be left out of this row
        // deliberately.
        QTest::newRow("other schemes are never links")
            << u"javascript:alert(1) file:///etc/passwd ftp://a.vn mailto:a@b.vn data:text/html,x"_s
            << u"javascript:alert(1) file:///etc/passwd ftp://a.vn mailto:a@b.vn data:text/html,x"_s;
        // At least one character has to follow "://". In the first case a space comes right after
        // it, and in the others a slash is missing.
        QTest::newRow("a scheme without its address")
            << u"https:// http:a.vn https:/a.vn"_s << u"https:// http:a.vn https:/a.vn"_s;
        QTest::newRow("markup stays text")
            << u"<a href=\"https://a.vn\">x</a>"_s << u"<a href=\"[https://a.vn]\">x</a>"_s;
        QTest::newRow("no link") << u"Chào cả nhóm"_s << u"Chào cả nhóm"_s;
    }
    // Two views of the same spans: the bracketed text checks where links are found, and the loop
    // checks that start, length and url describe the same characters.
    void linkSpans()
    {
        QFETCH(QString, text);
        QFETCH(QString, links);
        QCOMPARE(bracketedLinks(text), links);
        // The address is the text of its range.
        for (const message_format::LinkSpan &link : message_format::linkSpans(text))
            QCOMPARE(text.mid(link.start, link.length), link.url);
    }

    // A bubble draws only the start of a long text: a link the cut runs
    // through is no link, one wholly before it is; only a text message's
    // bubble has links.
    void linksOfTheShownText()
    {
        // The first link and its space take 13 characters, and the filler brings the length to
        // limit - 8. The space after it makes that limit - 7, so a cut at the limit leaves just
        // "https:/" of the second link. The whole text is 9 characters over the limit.
        const qsizetype limit = bubble_presentation::kShownTextLength;
        const QString before = u"https://a.vn "_s;
        QString text = before + QString(limit - before.size() - 8, u'x') + u" https://b.vn/cut"_s;
        QVERIFY(text.size() > limit);
        const auto links = bubble_presentation::shownLinks(text);
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().url, u"https://a.vn"_s);
        // The full text does hold two links, which shows that the missing one above is lost to the
        // cut and not to the matcher.
        QCOMPARE(message_format::linkSpans(text).size(), 2);

        // Without a type the fields make a text message. The same content loses its links once the
        // message is deleted, is a system message (type 3) or carries a file (type 2), since the
        // bubble then does not draw the content as its text.
        BubbleValues values;
        QVERIFY(values.make({{u"content"_s, u"xem https://a.vn"_s}}).hasLinks());
        QVERIFY(!values.make({{u"content"_s, u"https://a.vn"_s}, {u"isDeleted"_s, true}}).hasLinks());
        QVERIFY(!values.make({{u"content"_s, u"https://a.vn"_s}, {u"type"_s, 3}}).hasLinks());
        QVERIFY(!values.make({{u"content"_s, u"https://a.vn"_s}, {u"fileName"_s, u"a.pdf"_s}, {u"type"_s, 2}})
                     .hasLinks());
    }

    // The card finds the link drawn under a point, on every line a wrapped
    // link takes; a search hit inside a link counts and leaves the link where
    // it was. Another message shown in the card has no link under the pointer.
    void linksInTheCard()
    {
        // The narrow width makes the second address, 69 characters without a space, take more than
        // one line, which the wrap check further down depends on.
        BubbleValues values;
        MessageCard card;
        card.setMaxWidth(220);
        const QString text = u"Xem https://a.vn/tai-lieu và https://b.vn/"_s + u"rat-dai"_s.repeated(8);
        card.setMessage(values.make({{u"content"_s, text}, {u"isMine"_s, true}}));
        // Measured once here and used as the reference later: the first rectangle must be equal
        // after a query is set, and its centre is asked again after the message has changed.
        const QRectF first = card.linkRect(0);
        const QRectF second = card.linkRect(1);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QCOMPARE(card.linkAt(first.center().x(), first.center().y()), 0);
        QCOMPARE(card.linkAt(second.center().x(), second.center().y()), 1);
        // The address comes back whole although it is drawn over several lines. Index 2 is past
        // the last link and gives an empty string.
        QCOMPARE(card.linkUrl(1), u"https://b.vn/"_s + u"rat-dai"_s.repeated(8));
        QCOMPARE(card.linkUrl(2), QString());
        // The words before the first link are not a link.
        QCOMPARE(card.linkAt(card.pad() + 2, first.center().y()), -1);
        // The second link wraps: the start of its last line is a link too.
        qreal lastLine = -1;
        // Goes up one pixel at a time from the end of the text, close to the left edge, until the
        // second link answers. The first answer from below is the link's last line. If none is
        // found lastLine stays -1 and the check after the loop fails.
        for (qreal y = card.mediaY(); y > second.bottom() && lastLine < 0; --y) {
            if (card.linkAt(card.pad() + 4, y) == 1)
                lastLine = y;
        }
        QVERIFY(lastLine > second.bottom());

        // The query lies inside the first link. Marking a hit changes how those letters are drawn,
        // and neither the link's rectangle nor its index may move with it.
        card.setQuery(u"tai-lieu"_s);
        QCOMPARE(card.hitCount(), 1);
        QCOMPARE(card.linkRect(0), first);
        QCOMPARE(card.linkAt(first.center().x(), first.center().y()), 0);

        // An index without a link is stored as -1, so whoever draws the hover state does not meet
        // a number outside the list.
        card.setHoveredLink(1);
        QCOMPARE(card.hoveredLink(), 1);
        card.setHoveredLink(5);
        QCOMPARE(card.hoveredLink(), -1);
        // A valid hover is set first so that the new message has something to clear. An old index
        // kept across messages would mark an unrelated link, or point past the end.
        card.setHoveredLink(0);
        card.setMessage(values.make({{u"content"_s, u"không có liên kết"_s}}));
        QCOMPARE(card.hoveredLink(), -1);
        QCOMPARE(card.linkAt(first.center().x(), first.center().y()), -1);
    }

    // Brackets mark the hits, and everything outside them must come back as it was typed,
    // including the case of the letters.
    void highlightPieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("pieces");
        QTest::addColumn<int>("hits");
        QTest::newRow("three hits, any case") << u"Ban an ANH"_s << u"an"_s << u"B[an] [an] [AN]H"_s << 3;
        // An empty query matches at every position in principle, so it has to be answered before
        // the search: the text is returned with no hit.
        QTest::newRow("empty query") << u"Ban an ANH"_s << QString() << u"Ban an ANH"_s << 0;
        QTest::newRow("query longer than text") << u"an"_s << u"an an"_s << u"an"_s << 0;
        QTest::newRow("no hit") << u"Xin chào"_s << u"z"_s << u"Xin chào"_s << 0;
        // The query is "b" and a space. The b in the middle is followed by a space and matches;
        // the last one ends the text and does not. Trimming the query would give two hits.
        QTest::newRow("not trimmed") << u"a b ab"_s << u"b "_s << u"a [b ]ab"_s << 1;
        // The search goes on after the end of a hit. In "aaaa" the hits begin at 0 and 2; the
        // overlapping one at 1 is skipped, and the single a at the end is too short.
        QTest::newRow("non-overlapping, left to right") << u"aaaa a"_s << u"aa"_s << u"[aa][aa] a"_s << 2;
        QTest::newRow("whole text") << u"Chào"_s << u"CHÀO"_s << u"[Chào]"_s << 1;
        QTest::newRow("Vietnamese capitals") << u"ĐỨC đức"_s << u"đức"_s << u"[ĐỨC] [đức]"_s << 2;
        // Lower-casing İ as a whole string gives two characters; the hit after
        // it must still be cut at the right place in the original text.
        QTest::newRow("lower case longer than the letter") << u"İİx İs"_s << u"x"_s << u"İİ[x] İs"_s << 1;
        // The emoji takes two UTF-16 units, and positions count units, so the hit begins at 3 and
        // not at 2.
        QTest::newRow("beyond the BMP") << u"😀 Ab 😀ab"_s << u"AB"_s << u"😀 [Ab] 😀[ab]"_s << 2;
        QTest::newRow("markup stays text") << u"<b>x</b>"_s << u"<b>"_s << u"[<b>]x</b>"_s << 1;
        QTest::newRow("empty text") << QString() << u"a"_s << QString() << 0;
    }
    // Besides the expected brackets, each row must keep three rules: the pieces joined give the
    // original text, no piece is empty, and a hit is as long as the query. For an empty text the
    // second rule means the list itself is empty.
    void highlightPieces()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, pieces);
        QFETCH(int, hits);
        const auto result = message_format::highlightPieces(text, query);
        QCOMPARE(bracketed(result), pieces);
        QString joined;
        int hitCount = 0;
        for (const auto &piece : result) {
            QVERIFY(!piece.text.isEmpty());
            joined += piece.text;
            if (piece.hit) {
                ++hitCount;
                QCOMPARE(piece.text.size(), query.size());
            }
        }
        QCOMPARE(joined, text);
        QCOMPARE(hitCount, hits);
    }

    // The initial is the first character as a reader sees it, put in upper case, which can be more
    // than one UTF-16 unit.
    void avatarInitial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty") << QString() << u"?"_s;
        QTest::newRow("lower case") << u"an Nguyễn"_s << u"A"_s;
        QTest::newRow("Vietnamese") << u"đức"_s << u"Đ"_s;
        // An e and a combining accent are two code points but one letter. Taking just the first
        // would drop the accent from the avatar.
        QTest::newRow("decomposed accent stays whole") << u"e\u0301m"_s << u"E\u0301"_s;
        // Taking a single unit would leave half of a surrogate pair, which is not drawable text.
        QTest::newRow("emoji") << u"😀 bot"_s << u"😀"_s;
    }
    void avatarInitial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(message_format::avatarInitial(name), initial);
    }

    // The functions under test are called while the table is built, so the "text" column already
    // holds their results and the slot that follows merely compares. A breakpoint set in that slot
    // comes too late to step into them.
    void stripTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        using namespace message_format;
        QTest::newRow("title, no pins") << pinnedTitle(0) << u"Tin nhắn đã ghim"_s;
        QTest::newRow("title, one pin: no count") << pinnedTitle(1) << u"Tin nhắn đã ghim"_s;
        QTest::newRow("title, several") << pinnedTitle(3) << u"Tin nhắn đã ghim (3)"_s;
        QTest::newRow("pinned text") << pinnedPreview(u"Lan"_s, u"Họp lúc 3 giờ"_s, false)
                                     << u"Lan: Họp lúc 3 giờ"_s;
        // A pinned picture shows the fixed word even when it has a caption. A reply does it the
        // other way round: its caption wins, and the word stands in when there is none.
        QTest::newRow("pinned image: caption not shown")
            << pinnedPreview(u"Lan"_s, u"ảnh phòng họp"_s, true) << u"Lan: Hình ảnh"_s;
        // With neither text nor picture the pinned preview ends after the colon and its space,
        // while the reply preview of the same message says that a file is attached.
        QTest::newRow("pinned file without text") << pinnedPreview(u"Lan"_s, QString(), false) << u"Lan: "_s;
        // Each break character becomes one space, so the pair \r\n leaves two between b and c. The
        // Unicode line separator counts as a break as well; left in, it would start a second line
        // in a strip made for one.
        QTest::newRow("pinned, lines joined")
            << pinnedPreview(u"Lan"_s, u"a\nb\r\nc\u2028d"_s, false) << u"Lan: a b  c d"_s;
        QTest::newRow("pinned, no sender name") << pinnedPreview(QString(), u"x"_s, false) << u": x"_s;
        QTest::newRow("reply text") << replyPreview(u"Gửi mình file"_s, false) << u"Gửi mình file"_s;
        QTest::newRow("reply image with a caption") << replyPreview(u"ảnh"_s, true) << u"ảnh"_s;
        QTest::newRow("reply image without text") << replyPreview(QString(), true) << u"Hình ảnh"_s;
        QTest::newRow("reply file without text") << replyPreview(QString(), false) << u"File đính kèm"_s;
        QTest::newRow("reply, lines joined") << replyPreview(u"một\nhai"_s, false) << u"một hai"_s;
        // Long texts are cut, never inside a surrogate pair.
        const QString smile = QString::fromUcs4(U"\U0001F60A");
        QTest::newRow("cut: at the limit, whole") << shortened(u"abcd"_s, 4) << u"abcd"_s;
        QTest::newRow("cut: longer") << shortened(u"abcde"_s, 4) << u"abcd…"_s;
        // The emoji takes units 3 and 4, so a cut after 4 units would fall between its halves. The
        // cut moves back to 3, and the result is one unit shorter than the limit.
        QTest::newRow("cut: a pair at the edge goes whole")
            << shortened(u"abc"_s + smile + u"d"_s, 4) << u"abc…"_s;
        // Here the emoji takes units 2 and 3 and ends exactly at the limit, so it is kept and just
        // "de" is dropped.
        QTest::newRow("cut: a pair before the edge stays")
            << shortened(u"ab"_s + smile + u"de"_s, 4) << u"ab"_s + smile + u"…"_s;
        // The limit counts the text without the ellipsis, so a shortened preview is kPreviewLength
        // + 1 characters long.
        QTest::newRow("reply, long") << replyPreview(QString(100'000, u'x'), false)
                                     << QString(kPreviewLength, u'x') + u"…"_s;
    }
    void stripTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Each row gives a message as JSON plus the two facts the message itself does not hold:
    // whether it is the user's own and whether it is pinned. The time in the expected texts comes
    // from messageFrom.
    void bubble_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isMine");
        QTest::addColumn<bool>("isPinned");
        QTest::addColumn<BubbleForm>("form");
        QTest::addColumn<bool>("showsSenderName");
        QTest::addColumn<QString>("quote"); // "sender: text", empty when no quote
        QTest::addColumn<bool>("showsPin");
        QTest::addColumn<QString>("timeText");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("systemLabel");

        QTest::newRow("other's text")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"Chào\",\"type\":0}") << false << false
            << BubbleForm::text << true << QString() << false << u"09:05"_s << QString() << QString();
        QTest::newRow("own text, edited and pinned")
            << QByteArray("{\"content\":\"Chào\",\"type\":0,\"isEdited\":true}") << true << true
            << BubbleForm::text << false << QString() << true << u"09:05 · đã sửa"_s << QString()
            << QString();
        // A message with nothing to draw still has the text form and its time, so the row keeps a
        // height in the list.
        QTest::newRow("empty content, no attachment: time row only")
            << QByteArray("{\"content\":\"\",\"type\":0}") << true << false << BubbleForm::text << false
            << QString() << false << u"09:05"_s << QString() << QString();
        // The content type turns a file message into a picture, although the name ends in .bin.
        // The size text is filled all the same: 1536 bytes read "2 KB".
        QTest::newRow("file message with an image type is an image")
            << QByteArray("{\"type\":2,\"attachment\":{\"fileName\":\"a.bin\",\"contentType\":\"image/"
                          "png\",\"url\":\"http://h/a\",\"sizeBytes\":1536}}")
            << false << false << BubbleForm::image << true << QString() << false << u"09:05"_s << u"2 KB"_s
            << QString();
        // The extension does not count here. fileTypeOf calls this same name and type an image,
        // but that picks an icon; whether the bubble tries to show a picture is decided by the
        // message type and the content type. A size of 0 means unknown and leaves the size text
        // empty.
        QTest::newRow("photo.JPG with a generic type is a file row")
            << QByteArray("{\"type\":2,\"attachment\":{\"fileName\":\"photo.JPG\",\"contentType\":"
                          "\"application/octet-stream\",\"url\":\"http://h/p\",\"sizeBytes\":0}}")
            << true << false << BubbleForm::file << false << QString() << false << u"09:05"_s << QString()
            << QString();
        // A message of the image type needs no content type to be drawn as a picture.
        QTest::newRow("image message")
            << QByteArray("{\"type\":1,\"attachment\":{\"fileName\":\"p\",\"contentType\":\"\",\"url\":"
                          "\"http://h/p\",\"sizeBytes\":5242880}}")
            << true << false << BubbleForm::image << false << QString() << false << u"09:05"_s << u"5.0 MB"_s
            << QString();
        // The quote is there because of replyToMessageId, not because of its text. An empty quoted
        // text is replaced by the words for an attachment.
        QTest::newRow("reply quoting an attachment")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"ok\",\"replyToMessageId\":\"m1\","
                          "\"replyToSenderName\":\"Bình\",\"replyToContent\":\"\"}")
            << false << false << BubbleForm::text << true << u"Bình: File đính kèm"_s << false << u"09:05"_s
            << QString() << QString();
        QTest::newRow("reply quoting text")
            << QByteArray("{\"content\":\"ok\",\"replyToMessageId\":\"m1\",\"replyToContent\":\"Mai họp\"}")
            << true << false << BubbleForm::text << false << u": Mai họp"_s << false << u"09:05"_s
            << QString() << QString();
        // Deleted is decided before the attachment, so a removed picture is not shown. The quote,
        // the edited mark and the pin go as well, while the sender's name stays for another
        // person's message.
        QTest::newRow("deleted record keeps no marks")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"x\",\"isDeleted\":true,\"isEdited\":true,"
                          "\"replyToMessageId\":\"m1\",\"replyToContent\":\"q\",\"attachment\":{\"fileName\":"
                          "\"a.png\",\"contentType\":\"image/png\",\"url\":\"http://h/a\",\"sizeBytes\":99}}")
            << false << true << BubbleForm::deleted << true << QString() << false << u"09:05"_s << QString()
            << QString();
        // A system badge names who acted: "Bạn" for the user and the sender's name for others.
        // That is why no separate name is shown above it and why the edited and pinned marks are
        // dropped.
        QTest::newRow("own system message")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"đã tạo nhóm\",\"type\":3,\"isEdited\":true}")
            << true << true << BubbleForm::system << false << QString() << false << u"09:05"_s << QString()
            << u"Bạn"_s;
        QTest::newRow("other's system message")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"đã rời nhóm\",\"type\":3}") << false << false
            << BubbleForm::system << false << QString() << false << u"09:05"_s << QString() << u"Lan"_s;
        // System is decided before deleted. With the two checks swapped, this row would turn into
        // a placeholder bubble.
        QTest::newRow("deleted system message stays a badge")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"x\",\"type\":3,\"isDeleted\":true}") << false
            << false << BubbleForm::system << false << QString() << false << u"09:05"_s << QString()
            << u"Lan"_s;
    }
    void bubble()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isMine);
        QFETCH(bool, isPinned);
        QFETCH(BubbleForm, form);
        QFETCH(bool, showsSenderName);
        QFETCH(QString, quote);
        QFETCH(bool, showsPin);
        QFETCH(QString, timeText);
        QFETCH(QString, sizeText);
        QFETCH(QString, systemLabel);
        const MessageDto message = messageFrom(json.constData());
        const auto p = bubble_presentation::present(message, isMine, isPinned);
        QCOMPARE(p.form, form);
        QCOMPARE(p.showsSenderName, showsSenderName);
        QCOMPARE(p.showsQuote, !quote.isEmpty());
        // The quote column does two jobs: an empty string says that no quote is shown, anything
        // else gives the sender and text joined. When no quote is shown, the quote fields are not
        // looked at.
        QCOMPARE(p.showsQuote ? p.quoteSender + u": "_s + p.quoteText : QString(), quote);
        QCOMPARE(p.showsPin, showsPin);
        QCOMPARE(p.timeText, timeText);
        QCOMPARE(p.sizeText, sizeText);
        QCOMPARE(p.systemLabel, systemLabel);

        // The value a row binds to carries the same, with what the row shows
        // of the record itself.
        const BubbleValue value = BubbleValue::of(message, isMine, isPinned);
        // Compares the whole presentation at once, so a field added to it is covered too as long
        // as its equality operator includes it. Deleted and system messages are the two forms
        // without actions.
        QCOMPARE(value.presentation(), p);
        QCOMPARE(value.isMine(), isMine);
        QCOMPARE(value.hasActions(), form != BubbleForm::deleted && form != BubbleForm::system);
        QCOMPARE(value.senderName(), message.senderName);
        QCOMPARE(value.text(), message.content);
    }

    // The sentence a screen reader says for a row of the message list.
    void spokenMessage_data()
    {
        // The parts come in a fixed order: sender, whom it answers, content, edited, pinned,
        // reactions, time. An absent part leaves out its comma as well, so no empty pause is read.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isMine");
        QTest::addColumn<bool>("isPinned");
        QTest::addColumn<QString>("spoken");

        QTest::newRow("other's text")
            << QByteArray("{\"senderName\":\"Nguyễn Văn An\",\"content\":\"Bản demo dự kiến ngày 30/06\"}")
            << false << false << u"Nguyễn Văn An: Bản demo dự kiến ngày 30/06, 09:05"_s;
        // The user's own message begins with "Bạn" even though the record has a sender name.
        // Reactions are read with their counts, and whether the user is among them is not said.
        QTest::newRow("own text, edited and pinned, with reactions")
            << QByteArray(
                   "{\"senderName\":\"Lan\",\"content\":\"Chào\",\"isEdited\":true,\"reactions\":"
                   "[{\"emoji\":\"👍\",\"count\":2,\"hasReacted\":true},{\"emoji\":\"❤\",\"count\":1}]}")
            << true << true << u"Bạn: Chào, đã sửa, đã ghim, Cảm xúc: 👍 2, ❤ 1, 09:05"_s;
        QTest::newRow("reply says whom it answers")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"ok\",\"replyToMessageId\":\"m1\","
                          "\"replyToSenderName\":\"Bình\",\"replyToContent\":\"Mai họp\"}")
            << false << false << u"Lan, trả lời Bình: ok, 09:05"_s;
        // A reply always says that it is one. Without a name to give, it says that it answers a
        // message.
        QTest::newRow("reply to someone unnamed")
            << QByteArray("{\"content\":\"ok\",\"replyToMessageId\":\"m1\",\"replyToContent\":\"\"}") << true
            << false << u"Bạn, trả lời tin nhắn: ok, 09:05"_s;
        QTest::newRow("file: its name and size")
            << QByteArray("{\"senderName\":\"Lan\",\"type\":2,\"content\":\"\",\"attachment\":{\"fileName\":"
                          "\"Hợp đồng.pdf\",\"contentType\":\"application/pdf\",\"url\":\"http://h/a\","
                          "\"sizeBytes\":1536}}")
            << false << false << u"Lan: Tệp Hợp đồng.pdf, 2 KB, 09:05"_s;
        QTest::newRow("file of unknown size")
            << QByteArray("{\"type\":2,\"attachment\":{\"fileName\":\"a.bin\",\"contentType\":\"\",\"url\":"
                          "\"http://h/a\",\"sizeBytes\":0}}")
            << true << false << u"Bạn: Tệp a.bin, 09:05"_s;
        // The content repeats the file name, which tells a listener nothing, so neither it nor the
        // size is read.
        QTest::newRow("picture: that it is one, no caption")
            << QByteArray(
                   "{\"senderName\":\"Lan\",\"type\":1,\"content\":\"p.png\",\"attachment\":{\"fileName\":"
                   "\"p.png\",\"contentType\":\"image/png\",\"url\":\"http://h/p\",\"sizeBytes\":99}}")
            << false << true << u"Lan: Hình ảnh, đã ghim, 09:05"_s;
        QTest::newRow("empty text: sender and time")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"\"}") << false << false << u"Lan, 09:05"_s;
        // The reactions are kept because their chips are still drawn under the placeholder, while
        // the pin, the edited mark and the reply are gone from the screen and from the sentence.
        QTest::newRow("deleted: the placeholder, no marks, reactions kept")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"x\",\"isDeleted\":true,\"isEdited\":true,"
                          "\"replyToMessageId\":\"m1\",\"replyToSenderName\":\"Bình\",\"reactions\":"
                          "[{\"emoji\":\"😂\",\"count\":3}]}")
            << false << true << u"Lan: Tin nhắn đã bị xoá, Cảm xúc: 😂 3, 09:05"_s;
        // A badge is one sentence on the screen, so name and content are joined by a space without
        // a colon. Its reaction is not read because a badge shows no chips.
        QTest::newRow("own system message as its badge")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"đã tạo nhóm\",\"type\":3,\"isEdited\":true,"
                          "\"reactions\":[{\"emoji\":\"👍\",\"count\":1}]}")
            << true << true << u"Bạn đã tạo nhóm, 09:05"_s;
        QTest::newRow("other's system message")
            << QByteArray("{\"senderName\":\"Lan\",\"content\":\"đã rời nhóm\",\"type\":3}") << false << false
            << u"Lan đã rời nhóm, 09:05"_s;
    }
    void spokenMessage()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isMine);
        QFETCH(bool, isPinned);
        QFETCH(QString, spoken);
        const MessageDto message = messageFrom(json.constData());
        QCOMPARE(bubble_presentation::spokenText(message, isMine, isPinned), spoken);

        // The value must give the same sentence as the function it is built on, since rows are
        // bound to the value.
        QCOMPARE(BubbleValue::of(message, isMine, isPinned).spokenText(), spoken);
    }

    // Scenes and benchmarks give a message's fields from QML: sizes come as
    // numbers (anything but a positive one is no size), an unknown kind is
    // drawn as text.
    void valuesFromQmlFields()
    {
        BubbleValues values;
        // Takes a QVariant so that each call can hand over the number type QML would give, an int
        // or a double. Type 2 and a file name are needed, since a size text belongs to an
        // attachment.
        const auto sizeText = [&](const QVariant &size) {
            return values.make({{u"type"_s, 2}, {u"fileName"_s, u"a.pdf"_s}, {u"sizeBytes"_s, size}})
                .presentation()
                .sizeText;
        };
        // Comparisons with NaN are false, and converting it to an integer is undefined in C++, so
        // the test for a positive number has to come before the conversion.
        QCOMPARE(sizeText(std::nan("")), QString());
        QCOMPARE(sizeText(-1.0), QString());
        QCOMPARE(sizeText(0), QString());
        QCOMPARE(sizeText(1536.0), u"2 KB"_s);
        // A double can be far beyond the range of qint64. It is clamped to the largest value
        // first, which gives the same text as the last row of formatSize_data.
        QCOMPARE(sizeText(1e300), u"8796093022208.0 MB"_s);
        const BubbleValue unknown =
            values.make({{u"type"_s, 99}, {u"content"_s, u"a"_s}, {u"isMine"_s, true}});
        QCOMPARE(unknown.presentation().form, BubbleForm::text);
        QVERIFY(unknown.isMine());
        // The map has its own sentAt, and messageFrom is not involved, so the time is 07:30 here
        // and not 09:05.
        const BubbleValue edited = values.make({{u"sentAt"_s, QDateTime(QDate(2026, 1, 1), QTime(7, 30))},
            {u"isEdited"_s, true}, {u"isPinned"_s, true}, {u"replyToMessageId"_s, u"m1"_s},
            {u"replyToSenderName"_s, u"Lan"_s}, {u"replyToContent"_s, u"Ok"_s}});
        QCOMPARE(edited.timeText(), u"07:30 · đã sửa"_s);
        QVERIFY(edited.presentation().showsPin && edited.presentation().showsQuote);
        QCOMPARE(edited.presentation().quoteSender, u"Lan"_s);
    }

    // A row's parts are placed across the row from the value: the user's own
    // message keeps to the trailing edge, another person's follows the avatar,
    // and the hover strip sits on the inner side of the column.
    void placementAcrossTheRow()
    {
        // The numbers follow from fixed gaps. The user's own part ends 12 before the edge of the
        // row: 600 - 200 - 12 = 388. Another person's begins at 56, whatever the widths.
        BubbleValues values;
        const BubbleValue own = values.make({{u"isMine"_s, true}});
        const BubbleValue other = values.make({});
        QCOMPARE(own.partX(600, 200), 388.0);
        QCOMPARE(other.partX(600, 200), 56.0);
        // Inside the column a narrower line keeps to the same side as its bubble: 200 - 80 = 120
        // for the user's own, 0 for others.
        QCOMPARE(own.lineX(200, 80), 120.0);
        QCOMPARE(other.lineX(200, 80), 0.0);
        // The strip keeps 8 from the column. For the user's own message it goes to the left, 388 -
        // 90 - 8 = 290; for others to the right, 56 + 200 + 8 = 264.
        QCOMPARE(own.besideX(388, 200, 90), 290.0);
        QCOMPARE(other.besideX(56, 200, 90), 264.0);
    }

    // Chips keep the stored order under bubbles and placeholders; a system
    // badge has none.
    void reactionChips()
    {
        const char *reactions = "\"reactions\":[{\"emoji\":\"❤\",\"count\":3,\"hasReacted\":true},{\"emoji\":"
                                "\"👍\",\"count\":12}]";
        // Writes the chips as one line with a star after those the user has given, so that order,
        // text and the flag are compared together.
        const auto chips = [](const QList<bubble_presentation::ReactionChip> &list) {
            QStringList out;
            for (const auto &chip : list)
                out.append(chip.text + (chip.hasReacted ? u"*"_s : QString()));
            return out.join(u", "_s);
        };
        // Puts the given fields in front of the same reactions to make one JSON object, so the
        // message kind is the one thing that differs between the calls. The fields must not be
        // empty or end in a comma.
        const auto present = [&](const char *fields) {
            const QByteArray json = QByteArray("{") + fields + ',' + reactions + '}';
            return bubble_presentation::present(messageFrom(json.constData()), false, false);
        };
        QCOMPARE(chips(present("\"content\":\"a\"").reactions), u"❤ 3*, 👍 12"_s);
        QCOMPARE(chips(present("\"content\":\"a\",\"isDeleted\":true").reactions), u"❤ 3*, 👍 12"_s);
        QCOMPARE(chips(present("\"content\":\"a\",\"type\":3").reactions), QString());

        // The same through the map and back out as a list of maps, the form QML reads. The
        // BubbleValues object is a temporary and is gone after this statement; the value stays
        // usable without it.
        const BubbleValue value = BubbleValues().make({{u"reactions"_s,
            QVariantList {QVariantMap {{u"emoji"_s, u"😮"_s}, {u"count"_s, 2}, {u"hasReacted"_s, true}}}}});
        const QVariantList out = value.reactions();
        QCOMPARE(out.size(), 1);
        // The text is the emoji, a space and the count. The emoji is given by itself as well,
        // because it can't be cut back out of the text without knowing that format.
        QCOMPARE(out.first().toMap().value(u"text"_s).toString(), u"😮 2"_s);
        QCOMPARE(out.first().toMap().value(u"emoji"_s).toString(), u"😮"_s);
        QCOMPARE(out.first().toMap().value(u"hasReacted"_s).toBool(), true);
    }

    // The expected column is the list of item ids in menu order, joined by spaces, so a moved item
    // fails as well as a missing one. A message counts as the user's own when its senderId equals
    // userId.
    void menuItems_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("isPinned");
        QTest::addColumn<bool>("isLocked");
        QTest::addColumn<QString>("items");
        const QByteArray ownText = "{\"senderId\":\"me\",\"content\":\"Chào\",\"type\":0}";
        const QByteArray otherText = "{\"senderId\":\"lan\",\"content\":\"Chào\",\"type\":0}";
        const QByteArray ownFile = "{\"senderId\":\"me\",\"type\":2,\"attachment\":{\"fileName\":\"a.pdf\","
                                   "\"contentType\":\"application/pdf\",\"url\":\"u\"}}";
        const QByteArray ownImage = "{\"senderId\":\"me\",\"type\":1,\"content\":\"x\",\"attachment\":{"
                                    "\"fileName\":\"a.png\",\"contentType\":\"image/png\",\"url\":\"u\"}}";
        QTest::newRow("own text") << ownText << u"me"_s << false << false
                                  << u"reply copy forward pin edit delete"_s;
        QTest::newRow("own text, pinned")
            << ownText << u"me"_s << true << false << u"reply copy forward unpin edit delete"_s;
        // A lock takes away whatever would change the conversation: reply, pin or unpin, edit and
        // delete. What remains is copying and forwarding. The message is pinned here, so the lock
        // is seen to remove unpin too.
        QTest::newRow("own text, locked") << ownText << u"me"_s << true << true << u"copy forward"_s;
        QTest::newRow("other's text")
            << otherText << u"me"_s << false << false << u"reply copy forward pin"_s;
        QTest::newRow("other's text, locked") << otherText << u"me"_s << false << true << u"copy forward"_s;
        QTest::newRow("own file: no copy, no edit")
            << ownFile << u"me"_s << false << false << u"reply forward pin delete"_s;
        QTest::newRow("own image with content: no copy, no edit")
            << ownImage << u"me"_s << false << false << u"reply forward pin delete"_s;
        // Edit needs existing text and not just the text type, so an empty message can be deleted
        // but not edited.
        QTest::newRow("own empty text: no copy, no edit")
            << QByteArray("{\"senderId\":\"me\",\"content\":\"\",\"type\":0}") << u"me"_s << false << false
            << u"reply forward pin delete"_s;
        // Sender and user are both empty and therefore equal. Without a check for an empty user
        // the menu would offer edit and delete on it.
        QTest::newRow("no signed-in user owns nothing")
            << QByteArray("{\"senderId\":\"\",\"content\":\"a\",\"type\":0}") << QString() << false << false
            << u"reply copy forward pin"_s;
        QTest::newRow("a link") << QByteArray(
                                       "{\"senderId\":\"lan\",\"content\":\"xem https://a.vn\",\"type\":0}")
                                << u"me"_s << false << false << u"reply copy link:0 forward pin"_s;
        // Opening a link changes nothing in the conversation, so it survives the lock. The number
        // in the id is the link's position in the text and keeps the ids distinct.
        QTest::newRow("two links, locked")
            << QByteArray("{\"senderId\":\"lan\",\"content\":\"https://a.vn https://b.vn\",\"type\":0}")
            << u"me"_s << false << true << u"copy link:0 link:1 forward"_s;
        // A file's content is not drawn as text, so an address in it is not offered. This agrees
        // with hasLinks, which is false for such a message.
        QTest::newRow("a file named like a link: no link")
            << QByteArray("{\"senderId\":\"me\",\"content\":\"https://a.vn\",\"type\":2,\"attachment\":{"
                          "\"fileName\":\"a.pdf\",\"contentType\":\"application/pdf\",\"url\":\"u\"}}")
            << u"me"_s << false << false << u"reply forward pin delete"_s;
        QTest::newRow("deleted") << QByteArray("{\"senderId\":\"me\",\"content\":\"a\",\"isDeleted\":true}")
                                 << u"me"_s << false << false << QString();
        QTest::newRow("system") << QByteArray("{\"senderId\":\"me\",\"content\":\"a\",\"type\":3}") << u"me"_s
                                << false << false << QString();
    }
    // Deleted and system messages expect an empty string, which means an empty list of items.
    void menuItems()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, userId);
        QFETCH(bool, isPinned);
        QFETCH(bool, isLocked);
        QFETCH(QString, items);
        const auto result =
            message_menu::itemsFor(messageFrom(json.constData()), {userId, isPinned, isLocked});
        QStringList ids;
        for (const auto &item : result)
            ids.append(item.id);
        QCOMPARE(ids.join(u' '), items);
    }

    // What each item shows, and that only delete is destructive.
    void menuItemLooks()
    {
        const MessageDto own = messageFrom("{\"senderId\":\"me\",\"content\":\"Chào\"}");
        // Writes an item as its text, an exclamation mark if it is destructive, then a slash and
        // the icon name.
        const auto texts = [](const QList<message_menu::Item> &items) {
            QStringList out;
            for (const auto &item : items)
                out.append(item.text + (item.destructive ? u"!"_s : QString()) + u'/' + item.icon);
            return out.join(u", "_s);
        };
        QCOMPARE(texts(message_menu::itemsFor(own, {u"me"_s, false, false})),
            u"Trả lời/reply, Sao chép/content_copy, Chuyển tiếp/forward, Ghim/push_pin, Sửa/edit, Xoá!/delete"_s);
        QCOMPARE(texts(message_menu::itemsFor(own, {u"me"_s, true, false})),
            u"Trả lời/reply, Sao chép/content_copy, Chuyển tiếp/forward, Bỏ ghim/push_pin, Sửa/edit, Xoá!/delete"_s);
        // Index 3 is the pin item and 5 the delete item in the order checked above. The message is
        // pinned, so the text says unpin while the action is still togglePin: one action serves
        // both directions.
        const auto actions = message_menu::itemsFor(own, {u"me"_s, true, false});
        QCOMPARE(actions.at(3).action, message_menu::Action::togglePin);
        QCOMPARE(actions.at(5).action, message_menu::Action::remove);

        // One link: "Mở liên kết"; several: each names its address, a long
        // one cut short; no more entries than kMaxLinkItems.
        const auto links = [&](const QString &content) {
            // Copies the message and replaces its content, which leaves the one used above as it
            // was.
            MessageDto m = own;
            m.content = content;
            QStringList out;
            // The menu is locked to keep the other items few; the filter on openLink would drop
            // them in either case.
            for (const auto &item : message_menu::itemsFor(m, {u"me"_s, false, true})) {
                if (item.action == message_menu::Action::openLink)
                    out.append(item.text + u'/' + item.icon + u'>' + item.url);
            }
            return out;
        };
        // The full stop belongs to the address, as linkSpans leaves the end of a link untouched.
        // With one link the label doesn't repeat the address.
        QCOMPARE(links(u"xem https://a.vn."_s), QStringList {u"Mở liên kết/link>https://a.vn."_s});
        QCOMPARE(links(u"https://a.vn và http://b.vn"_s),
            (QStringList {u"Mở liên kết: https://a.vn/link>https://a.vn"_s,
                u"Mở liên kết: http://b.vn/link>http://b.vn"_s}));
        // The address is 213 characters long. Its label is cut after kLinkLabelLength characters,
        // but the url stays complete, because that is what gets opened. The second link is there
        // so that the labels name their addresses at all.
        const QString longLink = u"https://a.vn/"_s + QString(200, u'x');
        const QStringList cut = links(longLink + u" https://b.vn"_s);
        QCOMPARE(cut.first(),
            u"Mở liên kết: "_s + longLink.left(message_menu::kLinkLabelLength) + u"…/link>"_s + longLink);
        // The content holds 30 addresses, and the menu stops at its bound instead of growing past
        // the screen.
        QCOMPARE(links(u"https://a.vn "_s.repeated(30)).size(), message_menu::kMaxLinkItems);
    }

    // The highlight draws the text as laid out plain text: the hits are
    // counted from the pieces, and wrapping at a narrower width makes more lines.
    void highlightTextItem()
    {
        // The hits are in "Ban", "an", "ANH" and between the tags, four in all. The tags are drawn
        // as typed; read as markup they would disappear and change the width.
        HighlightText item;
        item.setText(u"Ban an ANH <b>an</b>"_s);
        QCOMPARE(item.hitCount(), 0);
        const qreal oneLine = item.implicitHeight();
        QVERIFY(oneLine > 0);
        item.setQuery(u"an"_s);
        QCOMPARE(item.hitCount(), 4);
        // Marking the hits must not change the height, or the rows of a list would jump while
        // someone types a query.
        QCOMPARE(item.implicitHeight(), oneLine);
        // A third of the one-line width forces at least two lines. The widest line may exceed the
        // limit by one pixel, which leaves room for rounding the width up.
        item.setMaximumWidth(item.implicitWidth() / 3);
        QVERIFY(item.implicitHeight() >= 2 * oneLine);
        QVERIFY(item.implicitWidth() <= item.maximumWidth() + 1);
        item.setText(u"a\nb"_s);
        // A maximum width of 0 means no limit, not an empty item: the two lines here come from the
        // line break alone.
        item.setMaximumWidth(0);
        QVERIFY(qAbs(item.implicitHeight() - 2 * oneLine) <= 1);
        // Two lines at 1.4 times the height make about 2.8 single lines, above the 2.5 asked for,
        // with some room for the font's own metrics.
        item.setLineHeight(1.4);
        QVERIFY(item.implicitHeight() > 2.5 * oneLine);

        // A lead goes before the text on the same line; it holds no hits.
        HighlightText badge;
        // The lead "Lan" contains the query "an" itself, so a lead that was searched too would
        // give 3 hits instead of 2.
        badge.setText(u"an an"_s);
        badge.setQuery(u"an"_s);
        const qreal plainWidth = badge.implicitWidth();
        badge.setLeadText(u"Lan"_s);
        QCOMPARE(badge.hitCount(), 2);
        QVERIFY(badge.implicitWidth() > plainWidth);
        QCOMPARE(badge.implicitHeight(), oneLine);
    }

    // The bubble's lines from the top: name, quote, text, picture or file
    // row, time row; the parts kept as items of their own are given room
    // where they go, and the bubble takes the width of its widest line.
    void messageCardLayout()
    {
        BubbleValues values;
        // The fields pile up: show() merges the changes into this map and builds a complete
        // message from it, so each step below keeps what the earlier ones set. Moving a step
        // changes the heights that later steps compare with.
        QVariantMap fields {{u"isMine"_s, true}, {u"sentAt"_s, QDateTime(QDate(2026, 12, 1), QTime(9, 5))}};
        MessageCard card;
        const auto show = [&](const QVariantMap &changes) {
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                fields.insert(it.key(), it.value());
            card.setMessage(values.make(fields));
        };
        show({});
        // The user's own message with nothing but its time: a small bubble,
        // the shadow one pixel below it.
        const qreal timeOnly = card.bubbleHeight();
        QVERIFY(timeOnly > 0);
        QCOMPARE(card.implicitHeight(), timeOnly + 1);
        const qreal timeWidth = card.implicitWidth();

        show({{u"content"_s, u"Chào cả nhóm"_s}});
        const qreal oneLine = card.bubbleHeight();
        QVERIFY(oneLine > timeOnly);
        QVERIFY(card.implicitWidth() > timeWidth);

        // Someone else's message: the name goes first and the text moves down.
        show({{u"isMine"_s, false}, {u"senderName"_s, u"Trần Thị Lan"_s}});
        const qreal named = card.bubbleHeight();
        QVERIFY(named > oneLine);
        // quoteY and mediaY give the place where a quote or picture would go even when the message
        // has none, so they can be read before there is one.
        const qreal quoteTop = card.quoteY();
        QVERIFY(quoteTop > 0);
        const qreal mediaTop = card.mediaY();
        QVERIFY(mediaTop > quoteTop);

        // A quote wider than the text makes room for itself below the name,
        // and widens the bubble; its text takes two lines at most, however
        // long.
        show({{u"replyToMessageId"_s, u"m1"_s}, {u"replyToSenderName"_s, u"Lê Minh Châu"_s},
            {u"replyToContent"_s, u"Ok"_s}});
        const qreal quoted = card.bubbleHeight();
        // The quote begins where its place was before and pushes what follows down. The bubble
        // grows by exactly the distance the media place moves, which shows that nothing below the
        // quote changed its own height.
        QCOMPARE(card.quoteY(), quoteTop);
        QVERIFY(card.mediaY() > mediaTop + 20);
        QCOMPARE(card.bubbleHeight() - named, card.mediaY() - mediaTop);
        show({{u"replyToContent"_s, u"một hai ba bốn năm sáu bảy tám chín mười "_s.repeated(4)}});
        // A quote too long for one line uses the full width allowed. Ten times as much text then
        // leaves the height alone, because the second line is the last.
        QCOMPARE(card.implicitWidth(), card.maxWidth());
        const qreal twoLines = card.bubbleHeight();
        QVERIFY(twoLines > quoted + 10);
        show({{u"replyToContent"_s, u"một hai ba bốn năm sáu bảy tám chín mười "_s.repeated(40)}});
        QCOMPARE(card.bubbleHeight(), twoLines);

        // A file: its row in place of the text, below the name, at the inset.
        show({{u"replyToMessageId"_s, QString()}});
        // Clearing the id is enough to remove the quote, even though its sender and text are still
        // in the map. The height returns to the value measured before the quote.
        QCOMPARE(card.bubbleHeight(), named);
        QCOMPARE(card.attachmentRect(), QRectF());
        show({{u"fileName"_s, u"Biên bản họp.docx"_s}, {u"type"_s, 2}});
        // The card keeps showing the file. Taking the two fields out of the map means the next
        // show() builds a text message again.
        fields.remove(u"fileName"_s);
        fields.remove(u"type"_s);
        // Room for the file row is switched on apart from the message, by whoever places the row
        // item over the card. Its rectangle starts where the name ends and is inset from the
        // bubble's padding.
        card.setFileRow(true);
        QCOMPARE(card.attachmentRect().top(), quoteTop);
        QCOMPARE(card.attachmentRect().left(), card.pad() + card.inset());
        QVERIFY(card.attachmentRect().height() >= 40);
        card.setFileRow(false);

        // A picture fills the bubble to a thin margin, below the text.
        show({{u"content"_s, QString()}});
        // In a picture frame the padding shrinks to 4, so a picture 292 wide makes the bubble 292
        // + 2 * 4 = 300. The card knows just the size; it does not draw or load the picture.
        card.setPictureFrame(true);
        card.setMediaSize(QSizeF(292, 160));
        QCOMPARE(card.pad(), 4.0);
        QCOMPARE(card.implicitWidth(), 300.0);
        QVERIFY(card.mediaY() > 0);
        QVERIFY(card.bubbleHeight() > card.mediaY() + 160);

        // A long text wraps within maxWidth, and a long name is cut short.
        card.setPictureFrame(false);
        card.setMediaSize({});
        card.setMaxWidth(200);
        show({{u"senderName"_s, u"Nguyễn Văn Bình "_s.repeated(10)},
            {u"content"_s, u"một hai ba bốn năm "_s.repeated(10)}});
        QCOMPARE(card.implicitWidth(), 200.0);
        QVERIFY(card.bubbleHeight() > named + oneLine);

        // The search hits of the text, counted.
        card.setQuery(u"hai"_s);
        QCOMPARE(card.hitCount(), 10);

        // Another message is one value: the card lays it out once.
        QSignalSpy laidOut(&card, &MessageCard::layoutChanged);
        // The spy is created after the earlier steps, so its count starts at zero. Three fields
        // change at once below, and a layout per field would make it 3.
        const qreal wrapped = card.bubbleHeight();
        show({{u"content"_s, u"Ok"_s}, {u"isEdited"_s, true}, {u"isPinned"_s, true}});
        QCOMPARE(laidOut.count(), 1);
        QVERIFY(card.bubbleHeight() < wrapped);
        // The query is still "hai", and the new text "Ok" has none. A count kept from the last
        // message would still say 10.
        QCOMPARE(card.hitCount(), 0);
        // The same message again changes nothing.
        card.setMessage(values.make(fields));
        QCOMPARE(laidOut.count(), 1);
    }

    // Of a long text (one word of a million characters, as a server may
    // send it) only its start is laid out, and the search hits are those of
    // the part shown; a quote is cut shorter still.
    void longTextsAreCut()
    {
        // One word without a space gives the line breaker no easy place to stop, which is the slow
        // case. The length is a multiple of ten and comes out at exactly a million.
        QString word;
        word.reserve(1'000'000);
        while (word.size() < 1'000'000)
            word += u"abcdefghij"_s;
        // Three characters replace three, so the length stays. One mark lies beyond the part that
        // is shown and one inside it; finding exactly one later means the search stops where the
        // drawing does.
        word.replace(20'000, 3, u"xyz"_s);
        word.replace(3'000, 3, u"xyz"_s);

        BubbleValues values;
        const BubbleValue value = values.make({{u"content"_s, word}, {u"senderName"_s, u"Lan"_s},
            {u"replyToMessageId"_s, u"m1"_s}, {u"replyToContent"_s, word}});
        MessageCard card;
        card.setMessage(value);
        const QString shown = card.laidOutText();
        // The extra character is the ellipsis. What stands before it must be the unchanged
        // beginning of the word.
        QCOMPARE(shown.size(), bubble_presentation::kShownTextLength + 1);
        QVERIFY(word.startsWith(shown.chopped(1)));
        QVERIFY(shown.endsWith(u'…'));
        // The quote has a bound of its own, applied when the message is presented, before the card
        // sees it.
        QCOMPARE(value.presentation().quoteText.size(), bubble_presentation::kShownQuoteLength + 1);
        QVERIFY(card.bubbleHeight() > 100);
        QVERIFY(card.implicitWidth() <= card.maxWidth());
        card.setQuery(u"xyz"_s);
        QCOMPARE(card.hitCount(), 1);

        // A text as long as a message may be shows whole.
        const QString longest = word.left(kMaxMessageLength);
        card.setMessage(values.make({{u"content"_s, longest}, {u"senderName"_s, u"Lan"_s}}));
        QCOMPARE(card.laidOutText(), longest);

        // A system badge's text too.
        HighlightText badge;
        // The text goes straight into the item without a card or a message in between, so the item
        // has to make the cut itself. One hit again means the later mark lies outside what it
        // searches.
        badge.setText(word);
        badge.setMaximumWidth(300);
        QVERIFY(badge.implicitHeight() > 0);
        badge.setQuery(u"xyz"_s);
        QCOMPARE(badge.hitCount(), 1);
    }

    // The chips take one line while they fit and wrap at the width limit;
    // a point finds the chip drawn under it.
    void reactionChipsLayout()
    {
        // Three chips with equal counts. The heart is followed by a variation selector, so it is
        // two code points and still has to be measured as one sign.
        QVariantList reactions;
        for (const QString &emoji : {u"👍"_s, u"❤️"_s, u"😂"_s})
            reactions.append(QVariantMap {{u"emoji"_s, emoji}, {u"count"_s, 2}, {u"hasReacted"_s, false}});
        BubbleValues values;
        ReactionChips chips;
        chips.setMessage(values.make({{u"reactions"_s, reactions}}));
        QCOMPARE(chips.count(), 3);
        // Both rectangles are copies taken on one line, and the wrapped layout further down is
        // compared with them.
        const QRectF first = chips.chipRect(0);
        const QRectF last = chips.chipRect(2);
        QCOMPARE(first.topLeft(), QPointF(0, 0));
        QCOMPARE(last.y(), 0.0);
        // The width ends with the last chip, with no spacing after it, so chips that keep to the
        // trailing edge line up with the bubble.
        QCOMPARE(chips.implicitWidth(), last.right());
        QCOMPARE(chips.implicitHeight(), first.height());
        QCOMPARE(chips.chipAt(first.center()), 0);
        QCOMPARE(chips.chipAt(last.center()), 2);
        // The gap between two chips belongs to neither, so a click there does not toggle a
        // reaction.
        QCOMPARE(chips.chipAt(QPointF(first.right() + ReactionChips::kSpacing / 2, first.center().y())), -1);

        // One pixel less than the line needs, which is the smallest change that must wrap. The
        // third chip starts a second line at the left, one chip height and one spacing down.
        chips.setMaximumWidth(last.right() - 1);
        QCOMPARE(chips.chipRect(2).topLeft(), QPointF(0, first.height() + ReactionChips::kSpacing));
        QCOMPARE(chips.implicitHeight(), 2 * first.height() + ReactionChips::kSpacing);
        // Once the chips wrap, the item takes the whole width allowed, though no line reaches it.
        // Narrowing to the longest line would move them away from where the limit placed them.
        QCOMPARE(chips.implicitWidth(), last.right() - 1);

        // Another message, without reactions (a list reusing the row).
        chips.setMessage(values.make({{u"content"_s, u"a"_s}}));
        // Nothing of the old chips may stay: the height becomes 0 so that the row closes up, and
        // an index past the end gives an empty rectangle.
        QCOMPARE(chips.count(), 0);
        QCOMPARE(chips.implicitHeight(), 0.0);
        QCOMPARE(chips.chipRect(0), QRectF());
    }

    // Served pictures: a picture shows, anything else (no picture, a header
    // announcing absurd dimensions, a missing one) fails, and no address
    // shows nothing.
    void roundImageServedPictures()
    {
        PictureServer server;
        QVERIFY(server.listen());
        QByteArray notPicture("not a picture");
        // 20000 by 20000 pixels: refused from the header, without decoding.
        QByteArray huge("P6\n20000 20000\n255\n");
        // The header promises 20000 x 20000 x 3 bytes, about 1.2 GB, while 3000 bytes follow. Size
        // limits have to be applied to the announced dimensions, since memory for them would be
        // allocated before the missing data is noticed.
        huge += QByteArray(3000, '\x7f');
        QQmlEngine engine;
        RoundImage item;
        // The item is made in C++ and not by QML, so it has no context of its own. This gives it
        // one, through which it can find the engine and the network manager that loads its
        // picture.
        QQmlEngine::setContextForObject(&item, engine.rootContext());
        QCOMPARE(item.status(), RoundImage::Null);
        item.setSource(server.serve(u"a.png"_s, png(QSize(40, 20))));
        QTRY_COMPARE(item.status(), RoundImage::Ready);
        QCOMPARE(item.pictureSize(), QSize(40, 20));
        // The first of these follows a picture that was shown, so the empty size proves that a
        // failure also drops the old picture.
        for (const auto &[name, bytes] : {std::pair {u"b.png"_s, notPicture}, std::pair {u"c.ppm"_s, huge}}) {
            item.setSource(server.serve(name, bytes));
            QTRY_COMPARE(item.status(), RoundImage::Error);
            QVERIFY(item.pictureSize().isEmpty());
        }
        item.setSource(server.url(u"missing.png"_s));
        QTRY_COMPARE(item.status(), RoundImage::Error);
        // Clearing the source takes effect at once, which is why this is compared without waiting.
        item.setSource(QUrl());
        QCOMPARE(item.status(), RoundImage::Null);
    }

    // An avatar (or a reply's thumbnail, or a photo of the information
    // panel) decodes on the thread pool like a message's picture, and a
    // decode still running when the item is handed another picture never
    // shows.
    void roundImageDecodesAwayFromTheGuiThread()
    {
        PictureServer server;
        QVERIFY(server.listen());
        const QUrl large = server.serve(u"large.png"_s, png(QSize(600, 600)));
        const QUrl small = server.serve(u"small.png"_s, png(QSize(50, 40)));
        QQmlEngine engine;
        // Counts finished replies. The status says Loading during the download and during the
        // decode, and this counter is what tells the two apart.
        int answered = 0;
        connect(engine.networkAccessManager(), &QNetworkAccessManager::finished, this,
            [&answered] { ++answered; });
        RoundImage avatar;
        QQmlEngine::setContextForObject(&avatar, engine.rootContext());

        // Every worker of the pool held: a picture decoded on the GUI thread
        // would show all the same.
        QThreadPool *pool = QThreadPool::globalInstance();
        // Starts with no permits, so each task blocks in acquire. One task for each thread the
        // pool may have leaves none free, and a decode handed to the pool stays in its queue.
        QSemaphore held;
        const int workers = pool->maxThreadCount();
        for (int i = 0; i < workers; ++i)
            pool->start([&held] { held.acquire(); });
        bool released = false;
        // Frees the workers once, however often it is called, and waits until the pool is idle.
        // The wait matters: the tasks hold a reference to the semaphore, which lives on this stack
        // frame.
        const auto release = [&] {
            if (!std::exchange(released, true))
                held.release(workers);
            pool->waitForDone();
        };
        // A failing check returns from the slot at once. Without the guard the workers would stay
        // blocked on a destroyed semaphore and later slots would find no free thread. It is
        // declared after the semaphore and therefore runs before it is destroyed.
        const auto releaseOnFailure = qScopeGuard(release);
        avatar.setSource(large);
        // Waits for the download first. If the status is still Loading afterwards, the picture is
        // waiting for a worker; decoding on this thread would have made it Ready.
        QTRY_COMPARE(answered, 1);
        QCOMPARE(avatar.status(), RoundImage::Loading);
        // The second picture is requested while the decode of the first is still queued, so two
        // results are on their way to the same item.
        avatar.setSource(small);
        QTRY_COMPARE(answered, 2);
        QCOMPARE(avatar.status(), RoundImage::Loading);

        // Returns when both decodes have run, and their results can then be delivered by the event
        // loop.
        release();
        QTRY_COMPARE(avatar.status(), RoundImage::Ready);
        // Gives a late result of the first picture the chance to arrive before the size is read.
        // Without it the check could pass simply because that result was still in the queue.
        QCoreApplication::processEvents();
        QCOMPARE(avatar.pictureSize(), QSize(50, 40));
    }

    // A message's picture: kept at the width it is shown at (and at most
    // four times as tall), decoded away from the GUI thread, and a picture
    // still decoding when the item is handed another one never shows.
    void roundImageLargePictures()
    {
        PictureServer server;
        QVERIFY(server.listen());
        const QUrl wide = server.serve(u"wide.png"_s, png(QSize(2400, 1200)));
        const QUrl strip = server.serve(u"strip.png"_s, png(QSize(200, 4000)));
        const QUrl small = server.serve(u"small.png"_s, png(QSize(50, 40)));
        QQmlEngine engine;

        RoundImage item;
        QQmlEngine::setContextForObject(&item, engine.rootContext());
        // Must be set before the source, so that the first decode already uses it. 2400 x 1200 at
        // a width of 300 is scaled by 1/8 to 300 x 150.
        item.setDecodeWidth(300);
        item.setSource(wide);
        QCOMPARE(item.status(), RoundImage::Loading);
        QTRY_COMPARE(item.status(), RoundImage::Ready);
        QCOMPARE(item.pictureSize(), QSize(300, 150));
        // The strip is narrower than 300, so its width alone would leave it as it is. Its height
        // may be at most 4 * 300 = 1200, and scaling 4000 down to that takes the width from 200 to
        // 60.
        item.setSource(strip);
        QTRY_COMPARE(item.status(), RoundImage::Ready);
        QCOMPARE(item.pictureSize(), QSize(60, 1200));
        // Seen before at this width: shown at once.
        item.setSource(wide);
        // Compared without waiting: the decoded picture is taken from memory inside setSource, and
        // a row scrolled back into view does not flash empty.
        QCOMPARE(item.status(), RoundImage::Ready);
        QCOMPARE(item.pictureSize(), QSize(300, 150));

        // Handed another picture while the first decodes: the first's
        // result, arriving last, is dropped.
        RoundImage reused;
        QQmlEngine::setContextForObject(&reused, engine.rootContext());
        // The width differs from the 300 used above on purpose. At 300 the wide picture would be
        // found in memory and there would be no decode to overtake.
        reused.setDecodeWidth(280);
        reused.setSource(wide);
        reused.setSource(small);
        QTRY_COMPARE(reused.status(), RoundImage::Ready);
        // The small picture can be ready while the wide one is still being decoded. Waiting for
        // the pool and then running the event loop brings in whatever is left, so the size is read
        // after the last possible change.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(reused.pictureSize(), QSize(50, 40));
    }

    // The folders of every loader thread together stay within the bound,
    // however the pictures fall between them. (A disk cache trims before it
    // stores, so each folder may hold one picture past its share.)
    void imageCacheKeepsOneBound()
    {
        // The files go into a temporary folder that is removed at the end, so a run starts empty
        // and a count of the folder is a count of this test.
        QTemporaryDir dir;
        constexpr qint64 bound = 1024 * 1024;
        ImageCache cache(dir.path(), bound);
        // No parent is passed to create, so the managers belong to this list. It is declared after
        // the cache and is therefore destroyed before it.
        std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
        managers.emplace_back(cache.create(nullptr));
        managers.emplace_back(cache.create(nullptr));
        // 40 pictures of 100 KiB are about 3.9 MiB, nearly four times the bound, so trimming has
        // to happen in both folders.
        const QByteArray picture(100 * 1024, 'p');
        for (int i = 0; i < 40; ++i) {
            QNetworkCacheMetaData meta;
            // Nothing is requested from this address. It serves as the key of the entry, and the
            // number keeps the keys distinct; equal ones would overwrite each other and the bound
            // would not be reached.
            meta.setUrl(QUrl(u"http://127.0.0.1:1/anh-%1.png"_s.arg(i)));
            meta.setSaveToDisk(true);
            // The pictures go to the two managers in turn, as they would when two loader threads
            // share the work. If each cache used the full bound, the folders together would hold
            // about twice as much.
            QAbstractNetworkCache *disk = managers[i % 2]->cache();
            // The order is fixed by Qt: prepare gives a device, the data is written to it, and
            // insert files it and takes it back. The device belongs to the cache and must not be
            // deleted here.
            QIODevice *device = disk->prepare(meta);
            QVERIFY(device);
            device->write(picture);
            disk->insert(device);
        }
        // Adds up the real files in all subfolders, so the headers stored with each picture are
        // counted too, and not what the caches report about themselves.
        qint64 onDisk = 0;
        QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            onDisk += QFileInfo(files.next()).size();
        // The allowance is one picture for each of the two folders, 200 KiB on top of 1 MiB.
        QVERIFY2(onDisk <= bound + 2 * picture.size(), qPrintable(u"%1 bytes on disk"_s.arg(onDisk)));
        // A cache that stored nothing would pass the upper bound, so at least half of the space
        // has to be in use.
        QVERIFY(onDisk > bound / 2);
    }

    // A server that never stops sending: the download is cut off past the
    // cap and the picture fails, instead of the answer growing in memory.
    void roundImageCapsDownload()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Both are changed from the socket handlers, which run on this thread whenever the waiting
        // checks below let the event loop turn. No lock is needed for that reason.
        qint64 sent = 0;
        bool closedByClient = false;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            const QByteArray chunk(64 * 1024, 'x');
            // Fills the socket's queue up to 256 KiB and returns; it does not wait. It is started
            // after the header and called again whenever bytes have left, which keeps the stream
            // going without blocking the thread that the client needs as well.
            auto pump = [socket, chunk, &sent] {
                // Keep a little queued; stop at a hard limit so the test ends either way.
                while (socket->bytesToWrite() < 256 * 1024 && sent < 64 * 1024 * 1024) {
                    socket->write(chunk);
                    sent += chunk.size();
                }
            };
            connect(socket, &QTcpSocket::readyRead, socket, [socket, pump] {
                socket->readAll();
                // No length: the cap must be found by counting what arrives.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
                pump();
            });
            // This connection is what makes the answer endless: each time some of the queue has
            // gone out, more is put in.
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            connect(socket, &QTcpSocket::disconnected, socket, [&closedByClient] { closedByClient = true; });
        });

        QQmlEngine engine;
        RoundImage item;
        QQmlEngine::setContextForObject(&item, engine.rootContext());
        item.setSource(QUrl(u"http://127.0.0.1:%1/a.png"_s.arg(server.serverPort())));
        QCOMPARE(item.status(), RoundImage::Loading);
        // Many megabytes may have to pass through the loopback before the cap is met, hence a
        // longer wait than the default of five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(item.status(), RoundImage::Error, 20000);
        // The error alone would not be enough: the connection has to be closed too, or the data
        // would go on arriving for a picture already given up.
        QTRY_VERIFY_WITH_TIMEOUT(closedByClient, 5000);
        // Staying below the hard limit shows that the client ended the transfer and not the
        // server. The lower bound shows that the picture did not fail early for some other reason,
        // before the cap could have been reached.
        QVERIFY(sent < 64 * 1024 * 1024);
        QVERIFY(sent >= RoundImage::kMaxBytes);
    }

    // As the app quits, the engine and its network manager (with its disk
    // cache) can go before a picture whose download has begun.
    void roundImageOutlivesItsEngine()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // Set once the partial answer has been written, so the engine is destroyed with a download
        // under way and not before it began.
        bool asked = false;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            // Starts a cacheable answer and never ends it.
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &asked] {
                socket->readAll();
                // 100000 bytes are announced and 1000 sent, so the reply does not finish. The
                // max-age makes it cacheable, which leads the disk cache to hold an entry open for
                // it while the engine goes away.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n"
                              "Cache-Control: max-age=3600\r\n\r\n");
                socket->write(QByteArray(1000, 'x'));
                asked = true;
            });
        });
        // Item and engine are held by pointers so that the order of their destruction can be
        // chosen below; as plain locals they would go in reverse order of declaration.
        auto item = std::make_unique<RoundImage>();
        QTemporaryDir cacheDir;
        ImageCache cache(cacheDir.path());
        auto engine = std::make_unique<QQmlEngine>();
        // The engine does not own the factory, so the cache is declared before it and outlives it.
        // It has to be set before the first picture is requested, as the engine creates its
        // manager then.
        engine->setNetworkAccessManagerFactory(&cache);
        QQmlEngine::setContextForObject(item.get(), engine->rootContext());
        item->setSource(QUrl(u"http://127.0.0.1:%1/a.png"_s.arg(server.serverPort())));
        QTRY_VERIFY_WITH_TIMEOUT(asked, 5000);
        // The server has written its bytes, but they still have to reach the client. The pause
        // lets the reply read the header and begin caching before everything is torn down.
        QTest::qWait(200);
        QCOMPARE(item->status(), RoundImage::Loading);
        // The engine goes first and takes its network manager with it, while the item still
        // believes that it is loading.
        engine.reset();
        QCoreApplication::processEvents();
        // No download outlives the manager that ran it.
        QVERIFY(item->findChildren<QNetworkReply *>().isEmpty());
        // The item is destroyed last. At this point its destructor must not reach for a reply or a
        // manager that no longer exists.
        item.reset();
        // Runs the deletions still pending from deleteLater now, so a double deletion would fail
        // in this slot and not in one that happens to run afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Supplies main() with an application object, which the pictures, fonts and event loop above need.
// The moc file is included at the end because a class with Q_OBJECT that is defined in a source
// file needs its generated code in the same translation unit.
QTEST_MAIN(TestMessageFormat)
#include "tst_message_format.moc"
