#pragma once

#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QRectF>
#include <QSizeF>

// Where an anchored pop-over opens: above its anchor unless that leaves less
// than the margin at the window's top and it fits below; centred on the
// anchor, kept the margin inside the window horizontally.
class PopoverPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static constexpr qreal kGap = 6;
    static constexpr qreal kMargin = 8;

    static QPointF place(const QRectF &anchor, const QSizeF &size, const QSizeF &window);

    Q_INVOKABLE QPointF position(const QRectF &anchor, const QSizeF &size, const QSizeF &window) const
    {
        return place(anchor, size, window);
    }
};
