/*
 * Measures and draws a file's row: a tinted icon square, then a column with the highlighted name
 * above the size text. layOut stores the inputs and the measured sizes, and paint places
 * everything from those, so layOut has to run first. The icon's kind and the palette's text colour
 * are looked up at paint time and need no new layout.
 */
#include "card_pieces.h"

#include "highlight_text.h"
#include "theme.h"
#include "utils/message_format.h"

#include <QPainter>
#include <cmath>

namespace card {

namespace {

constexpr qreal kIconRadius = FileRow::kIconSide * 0.22;
constexpr qreal kSpacing = 10;
constexpr qreal kSizeOpacity = 0.75;

} // namespace

void FileRow::layOut(
    bool shown, const bubble_presentation::Presentation &p, const QString &query, qreal width)
{
    const QString &fileName = p.fileName;
    const QString &contentType = p.contentType;
    const QString &sizeText = p.sizeText;
    // The stored inputs are the whole cache key: anything else that comes to affect the layout
    // must be compared here too.
    if (shown == m_shown && fileName == m_fileName && contentType == m_contentType &&
        sizeText == m_sizeText && query == m_query && width == m_width)
        return;
    m_shown = shown;
    m_fileName = fileName;
    m_contentType = contentType;
    m_sizeText = sizeText;
    m_query = query;
    m_width = width;
    m_nameLines.reset();
    // A default QSizeF is -1 by -1, not zero, so a hidden row's size means nothing without
    // shown().
    m_size = QSizeF();
    if (!shown)
        return;
    const Fonts &f = fonts();
    // A row 300 wide leaves 300 - 40 - 10 = 250 for the name; the floor of 1 keeps the width
    // positive in a narrower row.
    HighlightedLayout name = layOutHighlighted(
        {fileName, query, QString(), QColor(), f.fileName, QColor::fromRgba(HighlightText::kHitColour), 1.0,
            std::max<qreal>(1, width - kIconSide - kSpacing), {}, {}});
    m_nameLines = std::move(name.layout);
    m_nameSize = name.size;
    m_sizeTextSize = singleLineSize(sizeText, f.fileSize);
    // paint repeats this sum, including the gap of 2, to centre the column, so the two must change
    // together. A name 40 high and a size 14 high make 56, and the icon then sits 8 below the top.
    const qreal columnHeight = m_nameSize.height() + (sizeText.isEmpty() ? 0 : 2 + m_sizeTextSize.height());
    const qreal columnWidth = std::max(m_nameSize.width(), std::ceil(m_sizeTextSize.width()));
    m_size = QSizeF(kIconSide + kSpacing + columnWidth, std::max(kIconSide, columnHeight));
}

void FileRow::paint(QPainter *painter, const QPointF &at) const
{
    if (!m_shown)
        return;
    const Fonts &f = fonts();
    const AppTheme &palette = AppTheme::palette();
    const message_format::FileType kind = message_format::fileTypeOf(m_fileName, m_contentType);
    const QColor kindColour = QColor::fromRgba(kind.color);
    const qreal rowHeight = m_size.height();
    const QRectF icon(at.x(), at.y() + (rowHeight - kIconSide) / 2, kIconSide, kIconSide);
    QColor tint = kindColour;
    tint.setAlphaF(0.12f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(icon, kIconRadius, kIconRadius);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(kindColour);
    drawSingleLine(painter, icon, kind.icon, f.fileIcon);

    const qreal columnHeight = m_nameSize.height() + (m_sizeText.isEmpty() ? 0 : 2 + m_sizeTextSize.height());
    const QPointF column(icon.right() + kSpacing, at.y() + (rowHeight - columnHeight) / 2);
    painter->setPen(palette.text);
    if (m_nameLines)
        m_nameLines->draw(painter, column);
    if (!m_sizeText.isEmpty()) {
        const qreal opacity = painter->opacity();
        // Multiplied into the painter's current opacity, so a row already drawn faded stays faded;
        // the old value is put back afterwards.
        painter->setOpacity(opacity * kSizeOpacity);
        drawSingleLine(painter,
            QRectF(QPointF(column.x(), column.y() + m_nameSize.height() + 2), m_sizeTextSize), m_sizeText,
            f.fileSize, Qt::AlignLeft | Qt::AlignTop);
        painter->setOpacity(opacity);
    }
}

} // namespace card
