#pragma once

#include "bubble_presentation.h"

#include <QList>

#include <QFont>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;

// The parts of a message's bubble, each measuring and painting one line or
// block of it: MessageCard asks each for its size from what the message's
// presentation says and the room there is, stacks them and has them paint
// into its one picture. A part keeps what it was last laid out from and lays
// itself out again only when that changes (a list showing another message in
// a row changes few of them).
namespace card {

constexpr qreal kRadius = 12;

// The fonts of the lines, from the application's font as it is when the
// first bubble is made (after the theme has set it).
struct Fonts
{
    QFont name;
    QFont body;
    QFont time;
    QFont icon;
    QFont quoteSender;
    QFont quote;
    QFont fileName;
    QFont fileSize;
    QFont fileIcon;
};
const Fonts &fonts();

// The bubble's shadow, fill and hairline border; the shadow lies one pixel
// below `bubble`.
void paintFrame(QPainter *painter, const QRectF &bubble, QRgb fill);

// The sender's name above another person's message, cut short with an
// ellipsis to the room there is.
class SenderLine
{
public:
    void layOut(const bubble_presentation::Presentation &p, qreal room);
    bool shown() const { return m_shown; }
    QSizeF size() const { return m_size; }
    void paint(QPainter *painter, const QPointF &at) const;

private:
    bool m_shown = false;
    QString m_name;
    qreal m_room = -1;
    QString m_shownName;
    QSizeF m_size;
};

// The quoted message of a reply: a tinted box with a bar on its leading
// edge, the quoted sender and up to two lines of the quoted text, the second
// cut short with an ellipsis when more text follows.
class QuoteBlock
{
public:
    static constexpr qreal kGap = 6; // below the box
    void layOut(const bubble_presentation::Presentation &p, qreal width);
    bool shown() const { return m_shown; }
    QSizeF size() const { return m_box; } // without the gap
    void paint(QPainter *painter, const QPointF &at) const;

private:
    bool m_shown = false;
    QString m_sender;
    QString m_text;
    qreal m_width = -1;
    QSizeF m_box;
    QString m_shownSender;
    qreal m_senderHeight = 0;
    std::unique_ptr<QTextLayout> m_lines;
    int m_shownLines = 0;
    // Drawn instead of the last line when more text follows.
    std::unique_ptr<QTextLayout> m_tail;
};

// The message's text with its search hits and links (in the brand blue, the
// one under the pointer underlined), wrapped at the width of the lines; of a
// long text only its start (bubble_presentation::shownText).
class BodyText
{
public:
    // The text shows in a text message only.
    void layOut(const bubble_presentation::Presentation &p, const QString &query, qreal width);
    bool shown() const { return m_layout != nullptr; }
    QSizeF size() const { return m_size; }
    int hitCount() const { return m_hitCount; }
    QString laidOutText() const { return m_layout ? m_layout->text() : QString(); }
    // The link drawn at `point` (from the text's top left), or -1.
    int linkAt(const QPointF &point) const;
    // Where the link's pieces are drawn, one box per line it is on.
    QList<QRectF> linkBoxes(int link) const;
    void paint(QPainter *painter, const QPointF &at, int hoveredLink = -1) const;

private:
    QString m_text;
    QList<message_format::LinkSpan> m_links;
    QString m_query;
    qreal m_width = -1;
    std::unique_ptr<QTextLayout> m_layout;
    QSizeF m_size;
    int m_hitCount = 0;
};

// A file: the kind's icon in a tinted square, then the name (with its
// search hits) and the size.
class FileRow
{
public:
    static constexpr qreal kIconSide = 40;
    // Nothing shows when `shown` is false (a picture that loaded).
    void layOut(bool shown, const bubble_presentation::Presentation &p, const QString &query, qreal width);
    bool shown() const { return m_shown; }
    QSizeF size() const { return m_size; }
    void paint(QPainter *painter, const QPointF &at) const;

private:
    bool m_shown = false;
    QString m_fileName;
    QString m_contentType;
    QString m_sizeText;
    QString m_query;
    qreal m_width = -1;
    std::unique_ptr<QTextLayout> m_nameLines;
    QSizeF m_nameSize;
    QSizeF m_sizeTextSize;
    QSizeF m_size;
};

// The time (with " · đã sửa" when edited) and, before it, the pin mark.
class TimeRow
{
public:
    void layOut(const bubble_presentation::Presentation &p);
    qreal width() const;
    qreal height() const { return m_height; }
    // Kept to the trailing edge `right`, its top at `top`.
    void paint(QPainter *painter, qreal right, qreal top) const;

private:
    QString m_time;
    bool m_pinned = false;
    bool m_laidOut = false;
    qreal m_timeWidth = 0;
    qreal m_pinWidth = 0;
    qreal m_height = 0;
};

} // namespace card
