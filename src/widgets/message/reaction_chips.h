#pragma once

#include "bubble_value.h"

#include <QFont>
#include <QQmlEngine>
#include <QQuickPaintedItem>

// The reaction chips under a message, drawn as one picture: each the emoji
// and its count in a stadium-shaped button, the user's own reactions filled
// light blue with a blue border. The chips wrap at maximumWidth; a few chips
// take only their own width. A click on a chip (pressed and released on it)
// says which emoji it holds.
//
// One drawn item instead of a row of chip items: a list reuses pooled message
// delegates as it scrolls, and a row that gains chips would otherwise make, lay out
// and shape a text item per chip in that frame.
class ReactionChips : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    // The message whose chips these are (a reused delegate changes it).
    Q_PROPERTY(BubbleValue message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(qreal maximumWidth READ maximumWidth WRITE setMaximumWidth NOTIFY maximumWidthChanged)
    // Off, the chips are only shown: no pointing hand, no clicks.
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit ReactionChips(QQuickItem *parent = nullptr);

    static constexpr qreal kSpacing = 4;

    BubbleValue message() const { return m_message; }
    void setMessage(const BubbleValue &message);
    qreal maximumWidth() const { return m_maximumWidth; }
    void setMaximumWidth(qreal width);
    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive);
    int count() const { return int(m_laid.size()); }

    // The chip at `point` (in this item), or -1.
    Q_INVOKABLE int chipAt(QPointF point) const;
    // Where chip `index` is drawn, in this item; empty for none.
    Q_INVOKABLE QRectF chipRect(int index) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void messageChanged();
    void countChanged();
    void maximumWidthChanged();
    void interactiveChanged();
    void tapped(const QString &emoji);

protected:
    void componentComplete() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    struct Chip
    {
        bubble_presentation::ReactionChip chip;
        QRectF rect;
    };
    void relayout();
    void updateInput();

    BubbleValue m_message;
    QList<bubble_presentation::ReactionChip> m_chips;
    qreal m_maximumWidth = 0;
    bool m_interactive = false;
    QList<Chip> m_laid;
    QFont m_font;
    int m_pressed = -1;
    QPointF m_pressedAt;
};
