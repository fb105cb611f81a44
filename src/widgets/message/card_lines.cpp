/*
 * Lays out and draws the sender's name, the message text with its links, and the time with its
 * pin. Each part's layOut compares its inputs with the stored ones and returns early when they
 * match; otherwise it measures again and keeps the result for paint. Link boxes are worked out on
 * demand from the stored text layout, and serve both finding the link under a point and
 * underlining it.
 */
#include "card_pieces.h"

#include "highlight_text.h"
#include "theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace card {

namespace {

const QString kPinIcon = QStringLiteral("push_pin");
constexpr qreal kTimeSpacing = 3;

} // namespace

void SenderLine::layOut(const bubble_presentation::Presentation &p, qreal room)
{
    // Not above the user's own message.
    const bool shown = !p.isMine;
    // An own message counts as an empty name, so moving between own messages from different
    // senders changes nothing here.
    const QString name = shown ? p.senderName : QString();
    if (shown == m_shown && name == m_name && room == m_room)
        return;
    m_shown = shown;
    m_name = name;
    m_room = room;
    const QFont &font = fonts().name;
    const QSizeF natural = singleLineSize(name, font);
    m_shownName = natural.width() <= room ? name : QFontMetricsF(font).elidedText(name, Qt::ElideRight, room);
    // Rounded up but never past the room: in a room of 200, a name 80.3 wide takes 81 and one 260
    // wide is elided and takes 200.
    m_size = QSizeF(std::min(std::ceil(natural.width()), room), natural.height());
}

void SenderLine::paint(QPainter *painter, const QPointF &at) const
{
    if (!m_shown)
        return;
    painter->setPen(AppTheme::palette().darkBlue);
    drawSingleLine(painter, QRectF(at, m_size), m_shownName, fonts().name, Qt::AlignLeft | Qt::AlignTop);
}

void BodyText::layOut(const bubble_presentation::Presentation &p, const QString &query, qreal width)
{
    // A message of another form counts as empty text, which drops the layout below and makes
    // shown() false. The reference keeps the temporary string alive to the end of the method.
    const QString &text = p.form == bubble_presentation::Form::text ? p.text : QString();
    if (text == m_text && query == m_query && width == m_width)
        return;
    m_text = text;
    m_links = p.form == bubble_presentation::Form::text ? p.links : QList<message_format::LinkSpan>();
    m_query = query;
    m_width = width;
    if (text.isEmpty()) {
        m_layout.reset();
        m_size = QSizeF();
        m_hitCount = 0;
        return;
    }
    HighlightedLayout laid = layOutHighlighted({text, query, QString(), QColor(), fonts().body,
        QColor::fromRgba(HighlightText::kHitColour), 1.4, width, m_links, AppTheme::palette().brandBlue});
    m_layout = std::move(laid.layout);
    m_size = laid.size;
    m_hitCount = laid.hitCount;
}

QList<QRectF> BodyText::linkBoxes(int link) const
{
    QList<QRectF> boxes;
    if (!m_layout || link < 0 || link >= m_links.size())
        return boxes;
    // The layout holds the text as laid out: the ranges of the message's
    // text are its ranges (line breaks are one character for one).
    const message_format::LinkSpan &span = m_links.at(link);
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        // The link's range is cut to this line, with both ends half-open. A link over 10 to 30, on
        // lines starting at 0 and 20, gives one box for 10 to 20 and another for 20 to 30.
        const qsizetype from = std::max<qsizetype>(span.start, line.textStart());
        const qsizetype to = std::min<qsizetype>(span.end(), line.textStart() + line.textLength());
        if (from >= to)
            continue;
        qreal left = line.cursorToX(int(from));
        qreal right = line.cursorToX(int(to));
        // In right-to-left text the end of the range can lie left of its start.
        if (left > right)
            std::swap(left, right);
        boxes.append(QRectF(left, line.y(), right - left, line.height()));
    }
    return boxes;
}

int BodyText::linkAt(const QPointF &point) const
{
    // Boxes are measured from the text's top left, so the point must be too. The first link whose
    // box holds it wins.
    for (int link = 0; link < m_links.size(); ++link) {
        for (const QRectF &box : linkBoxes(link)) {
            if (box.contains(point))
                return link;
        }
    }
    return -1;
}

void BodyText::paint(QPainter *painter, const QPointF &at, int hoveredLink) const
{
    if (!m_layout)
        return;
    const AppTheme &palette = AppTheme::palette();
    painter->setPen(palette.text);
    m_layout->draw(painter, at);
    if (hoveredLink < 0)
        return;
    // The underline is drawn over the laid-out text rather than laid out
    // with it, so that the pointer going over a link lays nothing out again.
    const QFontMetricsF metrics(fonts().body);
    // At least one pixel below the baseline and one pixel thick, so the line stays visible with
    // small fonts.
    const qreal below = std::max<qreal>(1, metrics.underlinePos());
    const qreal thickness = std::max<qreal>(1, metrics.lineWidth());
    // An index past the last link yields no boxes, so nothing is underlined.
    for (const QRectF &box : linkBoxes(hoveredLink)) {
        const qreal y = at.y() + box.y() + metrics.ascent() + below;
        painter->fillRect(QRectF(at.x() + box.left(), y, box.width(), thickness), palette.brandBlue);
    }
}

void TimeRow::layOut(const bubble_presentation::Presentation &p)
{
    const QString &timeText = p.timeText;
    const bool pinned = p.showsPin;
    // An empty time without a pin equals the initial state, so m_laidOut is what forces the first
    // measurement and gives the row its height.
    if (m_laidOut && timeText == m_time && pinned == m_pinned)
        return;
    m_laidOut = true;
    m_time = timeText;
    m_pinned = pinned;
    const QSizeF time = singleLineSize(timeText, fonts().time);
    // Without a pin this is -1 by -1: the height loses to the time's in the maximum, and
    // m_pinWidth is read only when m_pinned is set.
    const QSizeF pin = pinned ? singleLineSize(kPinIcon, fonts().icon) : QSizeF();
    m_timeWidth = std::ceil(time.width());
    m_pinWidth = std::ceil(pin.width());
    m_height = std::max(time.height(), pin.height());
}

qreal TimeRow::width() const
{
    return m_timeWidth + (m_pinned ? m_pinWidth + kTimeSpacing : 0);
}

void TimeRow::paint(QPainter *painter, qreal right, qreal top) const
{
    const AppTheme &palette = AppTheme::palette();
    painter->setPen(palette.secondaryText);
    // Placed leftwards from the right edge: with right at 200, a time 32 wide starts at 168 and a
    // pin 11 wide at 200 - 32 - 3 - 11 = 154. This matches the 46 that width() reports.
    drawSingleLine(painter, QRectF(right - m_timeWidth, top, m_timeWidth, m_height), m_time, fonts().time,
        Qt::AlignLeft | Qt::AlignTop);
    if (m_pinned) {
        painter->setPen(palette.brandBlue);
        drawSingleLine(painter,
            QRectF(right - m_timeWidth - kTimeSpacing - m_pinWidth, top, m_pinWidth, m_height), kPinIcon,
            fonts().icon);
    }
}

} // namespace card
