/*
 * Lays out a message's reactions as wrapped chips, paints them and turns clicks into tapped(). A
 * new message or width leads to relayout(), which fills m_laid with the rectangles that painting,
 * hit testing and the count all read. A click is followed as an index into m_laid from press to
 * release, and is dropped when the chips change, the pointer drags away or the grab is lost.
 */
#include "reaction_chips.h"

#include "highlight_text.h"
#include "theme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>
#include <cmath>

namespace {

constexpr qreal kPaddingX = 8;
constexpr qreal kPaddingY = 3;
constexpr qreal kBorder = 1;

} // namespace

ReactionChips::ReactionChips(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_font(QGuiApplication::font())
{
    m_font.setPixelSize(12);
    setAntialiasing(true);
}

void ReactionChips::setMessage(const BubbleValue &message)
{
    if (m_message == message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
    // Most messages have none, before and after.
    const QList<bubble_presentation::ReactionChip> &chips = message.presentation().reactions;
    // Equal chips keep their layout, and a press under way survives the update.
    if (chips == m_chips)
        return;
    m_chips = chips;
    // The index refers to the old chips; kept, it could make the release report another emoji.
    m_pressed = -1;
    relayout();
}

void ReactionChips::setMaximumWidth(qreal width)
{
    if (qFuzzyCompare(m_maximumWidth, width))
        return;
    m_maximumWidth = width;
    relayout();
    Q_EMIT maximumWidthChanged();
}

void ReactionChips::setInteractive(bool interactive)
{
    if (m_interactive == interactive)
        return;
    m_interactive = interactive;
    updateInput();
    Q_EMIT interactiveChanged();
}

void ReactionChips::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    updateInput();
    relayout();
}

void ReactionChips::updateInput()
{
    setAcceptedMouseButtons(m_interactive ? Qt::LeftButton : Qt::NoButton);
    setAcceptHoverEvents(m_interactive);
    if (!m_interactive) {
        // Switched off in the middle of a click, the release must not emit tapped(). The hand is
        // taken away here because hover events no longer arrive to do it.
        m_pressed = -1;
        unsetCursor();
    }
}

void ReactionChips::relayout()
{
    // Until completion only the inputs are stored; componentComplete() then lays them out once.
    if (!isComponentComplete())
        return;
    const qsizetype before = m_laid.size();
    m_laid.clear();
    m_laid.reserve(m_chips.size());
    qreal oneLine = 0;
    for (const bubble_presentation::ReactionChip &reaction : std::as_const(m_chips)) {
        Chip chip {reaction, {}};
        // Measured in the font paint() draws with, so the label fits. A label 20 wide makes a chip
        // 36 wide.
        const QSizeF label = singleLineSize(reaction.text, m_font);
        chip.rect = QRectF(0, 0, label.width() + 2 * kPaddingX, label.height() + 2 * kPaddingY);
        oneLine += (m_laid.isEmpty() ? 0 : kSpacing) + chip.rect.width();
        m_laid.append(chip);
    }
    // A few chips take their own width; more wrap at the limit, each line
    // as high as its tallest chip.
    const qreal width = m_maximumWidth > 0 ? std::min(m_maximumWidth, oneLine) : oneLine;
    qreal x = 0;
    qreal y = 0;
    qreal lineHeight = 0;
    for (Chip &chip : m_laid) {
        // With a limit of 100 and three chips 40 wide, the chips start at 0 and 44, and the third
        // would end at 128, so it opens a new line. The x > 0 test keeps a chip wider than the
        // limit from leaving an empty line above it.
        if (x > 0 && x + chip.rect.width() > width) {
            x = 0;
            y += lineHeight + kSpacing;
            lineHeight = 0;
        }
        chip.rect.moveTo(x, y);
        x += chip.rect.width() + kSpacing;
        lineHeight = std::max(lineHeight, chip.rect.height());
    }
    setImplicitSize(width, m_laid.isEmpty() ? 0 : y + lineHeight);
    update();
    if (m_laid.size() != before)
        Q_EMIT countChanged();
}

int ReactionChips::chipAt(QPointF point) const
{
    for (qsizetype i = 0; i < m_laid.size(); ++i) {
        if (m_laid.at(i).rect.contains(point))
            return int(i);
    }
    return -1;
}

QRectF ReactionChips::chipRect(int index) const
{
    return index >= 0 && index < m_laid.size() ? m_laid.at(index).rect : QRectF();
}

void ReactionChips::paint(QPainter *painter)
{
    const AppTheme &palette = AppTheme::palette();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    for (const Chip &chip : std::as_const(m_laid)) {
        // The border lies inside the chip's edge.
        const QRectF edge = chip.rect.adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2);
        // Half the height makes the ends semicircles: a chip 22 high has an edge 21 high and a
        // radius of 10.5.
        const qreal radius = edge.height() / 2;
        painter->setPen(QPen(chip.chip.hasReacted ? palette.brandBlue : palette.outline, kBorder));
        painter->setBrush(chip.chip.hasReacted ? palette.lightBlue : palette.surface);
        painter->drawRoundedRect(edge, radius, radius);
        painter->setPen(palette.text);
        drawSingleLine(painter, chip.rect, chip.chip.text, m_font);
    }
}

void ReactionChips::mousePressEvent(QMouseEvent *event)
{
    m_pressed = m_interactive ? chipAt(event->position()) : -1;
    m_pressedAt = event->position();
    // A press beside the chips goes on to what lies below.
    event->setAccepted(m_pressed >= 0);
}

void ReactionChips::mouseMoveEvent(QMouseEvent *event)
{
    // Dragged away, the press is no click.
    if (m_pressed >= 0 &&
        QLineF(m_pressedAt, event->position()).length() > QGuiApplication::styleHints()->startDragDistance())
        m_pressed = -1;
}

void ReactionChips::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    // Cleared before the signal, so whatever tapped() sets off finds no press pending.
    m_pressed = -1;
    if (pressed >= 0 && chipAt(event->position()) == pressed) {
        // A copy: what the click sets off may give the item new chips.
        const QString emoji = m_laid.at(pressed).chip.emoji;
        Q_EMIT tapped(emoji);
    }
}

void ReactionChips::mouseUngrabEvent()
{
    // Once the grab is taken, for instance by a list that starts to scroll, no release follows to
    // clear the press.
    m_pressed = -1;
}

void ReactionChips::hoverMoveEvent(QHoverEvent *event)
{
    // The cursor belongs to the whole item, so each move decides anew: the gaps between chips show
    // no hand.
    if (chipAt(event->position()) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void ReactionChips::hoverLeaveEvent(QHoverEvent *)
{
    unsetCursor();
}
