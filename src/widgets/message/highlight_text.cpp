/*
 * Lays out plain text with its search hits, links and bold lead as format ranges over one
 * QTextLayout, and shapes single lines into glyph runs kept for reuse. The setters of
 * HighlightText store a value and most call relayout, which hands the properties to
 * layOutHighlighted and takes over the layout, hit count and size; paint only draws the result.
 * The text colour is just the painter's pen, so changing it needs a repaint and no new layout.
 * singleLineSize and drawSingleLine share one cache, so a line that was measured is normally drawn
 * without being shaped again.
 */
#include "highlight_text.h"

#include "bubble_presentation.h"
#include "utils/message_format.h"

#include <QCache>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <cmath>
#include <limits>

HighlightText::HighlightText(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_font(QGuiApplication::font())
    , m_color(Qt::black)
    , m_highlightColor(QColor::fromRgba(kHitColour))
{
    setAntialiasing(true);
    // An item constructed directly in C++ already counts as complete, so it gets a layout here.
    // One made by QML gets its real layout in componentComplete.
    relayout();
}

HighlightText::~HighlightText() = default;

void HighlightText::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    relayout();
    Q_EMIT textChanged();
}

void HighlightText::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    // The layout comes before the signals, so a handler that reads hitCount sees the new value.
    // textChanged is emitted too because it is hitCount's notify signal.
    relayout();
    Q_EMIT queryChanged();
    Q_EMIT textChanged();
}

void HighlightText::setLeadText(const QString &text)
{
    if (m_leadText == text)
        return;
    m_leadText = text;
    relayout();
    Q_EMIT textChanged();
}

void HighlightText::setLeadColor(const QColor &color)
{
    if (m_leadColor == color)
        return;
    m_leadColor = color;
    // This colour is stored in the layout's formats, so a repaint alone would keep the old one.
    relayout();
    Q_EMIT colorChanged();
}

void HighlightText::setFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    relayout();
    Q_EMIT fontChanged();
}

void HighlightText::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void HighlightText::setHighlightColor(const QColor &color)
{
    if (m_highlightColor == color)
        return;
    m_highlightColor = color;
    relayout();
    Q_EMIT colorChanged();
}

void HighlightText::setLineHeight(qreal lineHeight)
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (qFuzzyCompare(m_lineHeight, lineHeight) || !(lineHeight > 0))
        return;
    m_lineHeight = lineHeight;
    relayout();
    Q_EMIT fontChanged();
}

void HighlightText::setMaximumWidth(qreal width)
{
    if (qFuzzyCompare(m_maximumWidth, width))
        return;
    m_maximumWidth = width;
    relayout();
    Q_EMIT maximumWidthChanged();
}

void HighlightText::componentComplete()
{
    // The base call goes first: it marks the item complete, which relayout tests.
    QQuickPaintedItem::componentComplete();
    relayout();
}

HighlightedLayout layOutHighlighted(const HighlightedText &in)
{
    // A line break of the message becomes the layout's own line separator: one
    // character for one, so the hit ranges keep their positions.
    // Only so much is laid out, and the hits are those of what shows.
    const QString text = bubble_presentation::shownText(in.text);
    const QString lead =
        in.leadText.isEmpty() ? QString() : bubble_presentation::shownText(in.leadText) + QLatin1Char(' ');
    QString shown = lead + text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);

    HighlightedLayout out;
    QList<QTextLayout::FormatRange> formats;
    if (!in.leadText.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = 0;
        // The space after the lead is left out of its format.
        range.length = int(lead.size() - 1);
        range.format.setFontWeight(QFont::Bold);
        range.format.setForeground(in.leadColor);
        formats.append(range);
    }
    // Links before hits: overlapping ranges merge in order, so a hit over a
    // link adds its background to the link's colour.
    for (const message_format::LinkSpan &link : in.links) {
        // Link ranges count from the start of the message text. With 100 characters shown, a link
        // from 95 to 110 ends past them and stays uncoloured as a whole.
        if (link.start < 0 || link.end() > text.size())
            continue;
        QTextLayout::FormatRange range;
        range.start = int(lead.size() + link.start);
        range.length = int(link.length);
        range.format.setForeground(in.linkColor);
        formats.append(range);
    }
    // Pieces are counted from the end of the lead: after "Ann " (4 characters), a hit at 2 in the
    // text starts at 6. Pieces that are not hits must move the position too, or later hits would
    // shift.
    qsizetype position = lead.size();
    for (const message_format::HighlightPiece &piece : message_format::highlightPieces(text, in.query)) {
        if (piece.hit) {
            QTextLayout::FormatRange range;
            range.start = int(position);
            range.length = int(piece.text.size());
            range.format.setBackground(in.highlightColor);
            formats.append(range);
            ++out.hitCount;
        }
        position += piece.text.size();
    }

    out.layout = std::make_unique<QTextLayout>(shown, in.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    out.layout->setTextOption(option);
    out.layout->setFormats(formats);
    out.layout->setCacheEnabled(true);

    // Without a maximum, lines get a finite width of 8388607 px, and in practice only separators
    // break them.
    const qreal wrapWidth =
        in.maximumWidth > 0 ? in.maximumWidth : qreal(std::numeric_limits<int>::max() / 256);
    qreal y = 0;
    qreal widest = 0;
    out.layout->beginLayout();
    for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
        line.setLineWidth(wrapWidth);
        const qreal natural = line.height();
        // With a natural height of 20 and a factor of 1.5 the step is 30: the line sits 5 px below
        // `y` and the next one starts 30 px on.
        const qreal step = natural * in.lineHeight;
        // The extra height of a taller line is shared above and below the glyphs.
        line.setPosition(QPointF(0, y + (step - natural) / 2));
        y += step;
        widest = std::max(widest, line.naturalTextWidth());
    }
    out.layout->endLayout();
    out.size = QSizeF(std::ceil(widest), std::ceil(y));
    return out;
}

QTextOption textItemOption(QTextOption::WrapMode wrapMode)
{
    QTextOption option;
    option.setWrapMode(wrapMode);
    option.setUseDesignMetrics(true);
    return option;
}

namespace {

// One line of plain text laid out as a text item lays it out, kept as its
// glyphs.
struct SingleLine
{
    // Both sizes are kept unrounded; singleLineSize rounds the height, and drawSingleLine aligns
    // with the exact values.
    qreal width = 0;
    qreal height = 0;
    QList<QGlyphRun> glyphs;
};

// The colour is not part of the key, since the glyphs are drawn in whatever pen the painter has.
struct SingleLineKey
{
    QString text;
    QFont font;
    bool operator==(const SingleLineKey &other) const = default;
};

size_t qHash(const SingleLineKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font);
}

// Only the first line is created, so text after a line separator is neither measured nor drawn.
// The glyph runs are taken out because the layout ends with this call.
SingleLine layOutLine(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.setTextOption(textItemOption(QTextOption::NoWrap));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(qreal(1 << 24));
    layout.endLayout();
    if (!line.isValid())
        return {};
    return {line.naturalTextWidth(), line.height(), layout.glyphRuns()};
}

// Shaping is the costly part of a short line: an emoji's advance alone means
// loading its colour bitmap. Painted items may be drawn off the GUI thread.
constexpr int kKeptLines = 2048;

// Returns a copy, because the cache owns its entries and an insert from another thread may delete
// one once the lock is released.
SingleLine keptLine(const QString &text, const QFont &font)
{
    static QMutex mutex;
    static QCache<SingleLineKey, SingleLine> kept(kKeptLines);
    SingleLineKey key {text, font};
    {
        QMutexLocker lock(&mutex);
        if (const SingleLine *line = kept.object(key))
            return *line;
    }
    // Shaped outside the lock so that other threads need not wait. Two threads may shape the same
    // line at once; the later insert then replaces the earlier entry.
    SingleLine line = layOutLine(text, font);
    QMutexLocker lock(&mutex);
    // The cache takes ownership. Each entry has the default cost of 1, which makes kKeptLines a
    // number of lines.
    kept.insert(std::move(key), new SingleLine(line));
    return line;
}

} // namespace

QSizeF singleLineSize(const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return QSizeF();
    const SingleLine line = keptLine(text, font);
    return QSizeF(line.width, std::ceil(line.height));
}

void drawSingleLine(
    QPainter *painter, const QRectF &box, const QString &text, const QFont &font, Qt::Alignment alignment)
{
    if (text.isEmpty())
        return;
    const SingleLine line = keptLine(text, font);
    const qreal x = alignment & Qt::AlignLeft ? box.left()
        : alignment & Qt::AlignRight          ? box.right() - line.width
                                              : box.left() + (box.width() - line.width) / 2;
    const qreal y = alignment & Qt::AlignTop ? box.top()
        : alignment & Qt::AlignBottom        ? box.bottom() - line.height
                                             : box.top() + (box.height() - line.height) / 2;
    for (const QGlyphRun &run : line.glyphs)
        painter->drawGlyphRun(QPointF(x, y), run);
}

void HighlightText::relayout()
{
    // QML sets the properties one by one: the text is laid out once, when
    // they are all in.
    if (!isComponentComplete())
        return;
    // The two empty fields at the end are the links and their colour, which this item does not
    // offer.
    HighlightedLayout laid = layOutHighlighted({m_text, m_query, m_leadText, m_leadColor, m_font,
        m_highlightColor, m_lineHeight, m_maximumWidth, {}, {}});
    m_layout = std::move(laid.layout);
    m_hitCount = laid.hitCount;
    setImplicitSize(laid.size.width(), laid.size.height());
    // Needed even when the size is unchanged, since the new layout may still look different.
    update();
}

void HighlightText::paint(QPainter *painter)
{
    if (!m_layout)
        return;
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The pen colours the text that has no foreground of its own; the lead keeps leadColor.
    painter->setPen(m_color);
    m_layout->draw(painter, QPointF(0, 0));
}
