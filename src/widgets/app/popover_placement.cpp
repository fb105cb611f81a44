/*
 * Computes a pop-over's top-left corner from its anchor, its size and the window's size.
 */
#include "widgets/app/popover_placement.h"

#include <algorithm>

QPointF PopoverPlacement::place(const QRectF &anchor, const QSizeF &size, const QSizeF &window)
{
    const qreal w = size.width(), h = size.height();
    qreal top = anchor.top() - kGap - h;
    if (top < kMargin) {
        const qreal belowTop = anchor.bottom() + kGap;
        if (belowTop + h <= window.height() - kMargin)
            top = belowTop;
    }
    // Keeps the upper bound of the clamp from falling below the lower one: a width of 300 in a
    // window of 200 gives 8, not -108.
    const qreal maxLeft = std::max(kMargin, window.width() - w - kMargin);
    const qreal left = std::clamp(anchor.center().x() - w / 2, kMargin, maxLeft);
    return {left, top};
}
