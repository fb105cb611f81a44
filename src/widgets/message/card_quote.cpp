/*
 * Lays out and paints the quoted message as a tinted box: the sender on one line, then at most two
 * lines of the quoted text. layOut does all the measuring and keeps the box size, the elided
 * sender and the text layouts; paint only draws what is kept, so it shows the content of the last
 * layOut call. Both work out the inner width and the text's top from the same paddings, so a
 * change to these offsets belongs in both.
 */
#include "card_pieces.h"

#include "highlight_text.h"
#include "theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace card {

namespace {

// The lines are padded 10 px from the leading edge and 6 px from the top and
// bottom.
constexpr qreal kLead = 10;
constexpr qreal kTop = 6;
constexpr qreal kBoxRadius = 6;
constexpr int kMaxLines = 2;

// The widest line of `text` (each line break starts a line), as a text item
// measures its implicit width.
qreal naturalWidth(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.setTextOption(textItemOption(QTextOption::NoWrap));
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // 1 << 24 is 16777216 px, so the width never limits a line and only separators end one.
        line.setLineWidth(qreal(1 << 24));
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

// Line breaks as a text item takes them: each starts a line.
QString withLineSeparators(QString text)
{
    // One character replaces one, so offsets into the text stay the same.
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

} // namespace

void QuoteBlock::layOut(const bubble_presentation::Presentation &p, qreal width)
{
    const bool shown = p.showsQuote;
    const QString &sender = p.quoteSender;
    const QString &quoted = p.quoteText;
    // Equal inputs keep the earlier layouts. Anything new that the layout comes to depend on must
    // join this test.
    if (shown == m_shown && sender == m_sender && quoted == m_text && width == m_width)
        return;
    m_shown = shown;
    m_sender = sender;
    m_text = quoted;
    m_width = width;
    // Cleared before the return below, so a hidden quote has an empty box and holds no layouts.
    m_lines.reset();
    m_tail.reset();
    m_box = QSizeF();
    if (!shown)
        return;
    const Fonts &f = fonts();
    const QString text = withLineSeparators(quoted);
    const QSizeF senderSize = singleLineSize(sender, f.quoteSender);
    // The box hugs its widest line. With a sender of 80.3 px and text of 120.4 px it takes
    // ceil(140.4) = 141 px, or 100 px if `width` is 100.
    const qreal boxWidth =
        std::min(width, std::ceil(std::max(senderSize.width(), naturalWidth(text, f.quote)) + 2 * kLead));
    const qreal linesWidth = std::max<qreal>(0, boxWidth - 2 * kLead);
    m_shownSender = senderSize.width() <= linesWidth
        ? sender
        : QFontMetricsF(f.quoteSender).elidedText(sender, Qt::ElideRight, linesWidth);
    m_senderHeight = senderSize.height();

    // Up to two lines; when more text follows, the last one shows the rest
    // of the text cut short with an ellipsis instead.
    auto lines = std::make_unique<QTextLayout>(text, f.quote);
    lines->setTextOption(textItemOption(QTextOption::WrapAtWordBoundaryOrAnywhere));
    qreal y = 0;
    QTextLine last;
    lines->beginLayout();
    for (int count = 0; count < kMaxLines; ++count) {
        QTextLine line = lines->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(linesWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        last = line;
    }
    lines->endLayout();
    m_shownLines = lines->lineCount();
    // Text is left over when the last line ends early: a second line starting at 20 with 18
    // characters ends at 38, short of a text of 50.
    if (last.isValid() && last.textStart() + last.textLength() < text.size()) {
        QString rest = text.mid(last.textStart());
        // The tail gets a single line, so a separator left in it would cut it off there.
        rest.replace(QChar::LineSeparator, u' ');
        const QString elided = QFontMetricsF(f.quote).elidedText(rest, Qt::ElideRight, linesWidth);
        auto tail = std::make_unique<QTextLayout>(elided, f.quote);
        tail->setTextOption(textItemOption(QTextOption::NoWrap));
        tail->beginLayout();
        QTextLine line = tail->createLine();
        if (line.isValid()) {
            line.setLineWidth(linesWidth);
            line.setPosition(last.position());
        }
        tail->endLayout();
        m_tail = std::move(tail);
        // The tail takes the place of the last line, which must not be drawn under it. Its height
        // stays counted in `y`.
        --m_shownLines;
    }
    m_lines = std::move(lines);
    // A sender of 16 px and lines of 31.5 px give 6 + 16 + 2 + 32 + 6 = 62 px.
    m_box = QSizeF(boxWidth, std::ceil(kTop + m_senderHeight + 2 + std::ceil(y) + kTop));
}

void QuoteBlock::paint(QPainter *painter, const QPointF &at) const
{
    if (!m_shown)
        return;
    const Fonts &f = fonts();
    const AppTheme &palette = AppTheme::palette();
    const QRectF box(at, m_box);
    QColor tint = palette.brandBlue;
    tint.setAlphaF(0.08f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(box, kBoxRadius, kBoxRadius);
    painter->fillRect(QRectF(box.topLeft(), QSizeF(2, box.height())), palette.brandBlue);
    painter->setBrush(Qt::NoBrush);
    const qreal linesWidth = std::max<qreal>(0, box.width() - 2 * kLead);
    painter->setPen(palette.darkBlue);
    drawSingleLine(painter, QRectF(box.left() + kLead, box.top() + kTop, linesWidth, m_senderHeight),
        m_shownSender, f.quoteSender, Qt::AlignLeft | Qt::AlignTop);
    painter->setPen(palette.secondaryText);
    // Each line adds its own position when drawn, so the lines and the tail share this origin.
    const QPointF lines(box.left() + kLead, box.top() + kTop + m_senderHeight + 2);
    for (int line = 0; m_lines && line < m_shownLines; ++line)
        m_lines->lineAt(line).draw(painter, lines);
    if (m_tail)
        m_tail->draw(painter, lines);
}

} // namespace card
