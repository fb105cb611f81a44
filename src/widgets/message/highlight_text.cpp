#include "highlight_text.h"

#include "utils/message_format.h"

#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <limits>

HighlightText::HighlightText(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_font(QGuiApplication::font())
    , m_color(Qt::black)
    , m_highlightColor(QColor::fromRgba(0xCCFFEB3B))
{
    setAntialiasing(true);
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
    QQuickPaintedItem::componentComplete();
    relayout();
}

void HighlightText::relayout()
{
    // QML sets the properties one by one: the text is laid out once, when
    // they are all in.
    if (!isComponentComplete())
        return;
    // A line break of the message becomes the layout's own line separator: one
    // character for one, so the hit ranges keep their positions.
    const QString lead = m_leadText.isEmpty() ? QString() : m_leadText + QLatin1Char(' ');
    QString shown = lead + m_text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QList<QTextLayout::FormatRange> formats;
    if (!m_leadText.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(m_leadText.size());
        range.format.setFontWeight(QFont::Bold);
        range.format.setForeground(m_leadColor);
        formats.append(range);
    }
    m_hitCount = 0;
    qsizetype position = lead.size();
    for (const message_format::HighlightPiece &piece : message_format::highlightPieces(m_text, m_query)) {
        if (piece.hit) {
            QTextLayout::FormatRange range;
            range.start = int(position);
            range.length = int(piece.text.size());
            range.format.setBackground(m_highlightColor);
            formats.append(range);
            ++m_hitCount;
        }
        position += piece.text.size();
    }

    m_layout = std::make_unique<QTextLayout>(shown, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setFormats(formats);
    m_layout->setCacheEnabled(true);

    const qreal wrapWidth =
        m_maximumWidth > 0 ? m_maximumWidth : qreal(std::numeric_limits<int>::max() / 256);
    qreal y = 0;
    qreal widest = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(wrapWidth);
        const qreal natural = line.height();
        const qreal step = natural * m_lineHeight;
        // The extra height of a taller line is shared above and below the glyphs.
        line.setPosition(QPointF(0, y + (step - natural) / 2));
        y += step;
        widest = std::max(widest, line.naturalTextWidth());
    }
    m_layout->endLayout();

    setImplicitSize(std::ceil(widest), std::ceil(y));
    update();
}

void HighlightText::paint(QPainter *painter)
{
    if (!m_layout)
        return;
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(m_color);
    m_layout->draw(painter, QPointF(0, 0));
}
