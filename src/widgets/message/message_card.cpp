#include "message_card.h"

#include "theme.h"

#include <QPainter>
#include <cmath>
#include <tuple>

MessageCard::MessageCard(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MessageCard::changed(bool framing)
{
    relayout();
    Q_EMIT inputChanged();
    if (framing)
        Q_EMIT framingChanged();
}

void MessageCard::setMessage(const BubbleValue &message)
{
    if (m_message == message)
        return;
    const bool mineBefore = m_message.isMine();
    m_message = message;
    setHoveredLink(-1);
    changed(mineBefore != message.isMine());
}

void MessageCard::setHoveredLink(int link)
{
    const auto &links = m_message.presentation().links;
    if (link < 0 || link >= links.size())
        link = -1;
    if (m_hoveredLink == link)
        return;
    m_hoveredLink = link;
    update();
    Q_EMIT hoveredLinkChanged();
}

int MessageCard::linkAt(qreal x, qreal y) const
{
    if (!m_body.shown())
        return -1;
    return m_body.linkAt(QPointF(x - pad(), y - m_bodyY));
}

QString MessageCard::linkUrl(int link) const
{
    const auto &links = m_message.presentation().links;
    return link >= 0 && link < links.size() ? links.at(link).url : QString();
}

QVariantList MessageCard::linkRects() const
{
    QVariantList rects;
    for (int link = 0; link < m_message.presentation().links.size(); ++link)
        rects.append(linkRect(link));
    return rects;
}

QRectF MessageCard::linkRect(int link) const
{
    const QList<QRectF> boxes = m_body.linkBoxes(link);
    return boxes.isEmpty() ? QRectF() : boxes.constFirst().translated(pad(), m_bodyY);
}

void MessageCard::setQuery(const QString &query)
{
    if (m_query != query) {
        m_query = query;
        changed();
    }
}

void MessageCard::setPictureFrame(bool frame)
{
    if (m_pictureFrame != frame) {
        m_pictureFrame = frame;
        changed(true);
    }
}

void MessageCard::setMaxWidth(qreal width)
{
    if (!qFuzzyCompare(m_maxWidth, width)) {
        m_maxWidth = width;
        changed(true);
    }
}

void MessageCard::setMediaSize(const QSizeF &size)
{
    if (m_mediaSize != size) {
        m_mediaSize = size;
        changed();
    }
}

void MessageCard::setFileRow(bool shown)
{
    if (m_fileRow != shown) {
        m_fileRow = shown;
        changed();
    }
}

qreal MessageCard::inner() const
{
    // With a maximum of 520 this is 496 normally and 512 with a picture frame. It stops at 0 when
    // the padding exceeds the maximum.
    return std::max<qreal>(0, m_maxWidth - 2 * pad());
}

QColor MessageCard::fillColor() const
{
    return m_message.isMine() ? AppTheme::palette().ownBubble : QColor(Qt::white);
}

void MessageCard::componentComplete()
{
    // The base class must run first: until it has, isComponentComplete() is false and relayout()
    // would do nothing. All parts start out marked, so this first layout measures everything the
    // message shows.
    QQuickPaintedItem::componentComplete();
    relayout();
}

void MessageCard::relayout()
{
    // QML sets the inputs one by one as it builds the card: it is laid out
    // once they are all in.
    if (!isComponentComplete())
        return;
    const auto placed = [this] {
        return std::tuple(m_quoteY, m_mediaY, m_attachmentRect, m_bubble, m_body.hitCount());
    };
    const auto before = placed();
    const bubble_presentation::Presentation &p = m_message.presentation();
    // The name, the quote and the file row keep within the lines, inset.
    const qreal indented = std::max<qreal>(0, inner() - 2 * inset());
    m_sender.layOut(p, indented);
    m_quote.layOut(p, indented);
    m_body.layOut(p, m_query, inner());
    m_file.layOut(m_fileRow, p, m_query, indented);
    m_time.layOut(p);
    const bool showsName = m_sender.shown();

    const bool hasMedia = m_mediaSize.height() > 0 || m_fileRow;
    // An own message with nothing above its time row is a small bubble
    // holding the time alone.
    const bool timeOnly = !showsName && !m_quote.shown() && !m_body.shown() && !hasMedia;
    const qreal pd = pad();
    const qreal in = inset();

    qreal y = m_pictureFrame ? 4 : timeOnly ? 6 : 8;
    qreal widest = 0;
    if (showsName) {
        m_nameY = y;
        y += m_sender.size().height() + (m_pictureFrame ? 4 : 2);
        widest = std::max(widest, m_sender.size().width() + in);
    }
    m_quoteY = y;
    if (m_quote.shown()) {
        y += m_quote.size().height() + card::QuoteBlock::kGap;
        widest = std::max(widest, m_quote.size().width() + 2 * in);
    }
    m_bodyY = y;
    if (m_body.shown()) {
        y += m_body.size().height();
        widest = std::max(widest, m_body.size().width());
    }
    m_mediaY = y;
    m_attachmentRect = QRectF();
    if (m_fileRow) {
        m_attachmentRect = QRectF(QPointF(pd + in, y), m_file.size());
        y += m_file.size().height();
        widest = std::max(widest, m_file.size().width() + 2 * in);
    } else if (hasMedia) {
        m_attachmentRect = QRectF(QPointF(pd, y), m_mediaSize);
        y += m_mediaSize.height();
        widest = std::max(widest, m_mediaSize.width());
    }
    y += m_time.height() + (timeOnly ? 0 : m_pictureFrame ? 5 : 3);
    m_timeBottom = y;
    const qreal linesWidth = std::max(m_time.width() + 2 * in, widest);
    y += m_pictureFrame ? 6 : timeOnly ? 6 : 8;

    // Whole pixels, so that the frame's pieces meet without a seam.
    m_bubble = QSizeF(std::ceil(std::min(m_maxWidth, linesWidth + 2 * pd)), std::ceil(y));
    // One pixel more below for the shadow.
    setImplicitSize(m_bubble.width(), m_bubble.height() + 1);
    update();
    if (placed() != before)
        Q_EMIT layoutChanged();
    // Only a card that shows links, or showed some, has link nodes to move.
    const bool hasLinks = !p.links.isEmpty();
    if (hasLinks || m_hadLinks)
        Q_EMIT linksChanged();
    m_hadLinks = hasLinks;
}

void MessageCard::paint(QPainter *painter)
{
    const qreal pd = pad();
    const qreal in = inset();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The frame's pieces are copied pixel for pixel: a smoothed copy goes
    // through the raster engine's thread pool.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    card::paintFrame(painter, QRectF(0, 0, width(), std::max<qreal>(0, height() - 1)), fillColor().rgba());

    m_sender.paint(painter, QPointF(pd + in, m_nameY));
    m_quote.paint(painter, QPointF(pd + in, m_quoteY));
    m_body.paint(painter, QPointF(pd, m_bodyY), m_hoveredLink);
    if (m_fileRow)
        m_file.paint(painter, m_attachmentRect.topLeft());
    // The time row keeps to the trailing edge of the lines, at their bottom.
    m_time.paint(painter, width() - pd - in, m_timeBottom - m_time.height());
}
