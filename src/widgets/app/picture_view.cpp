/*
 * Paints an in-memory image centred in the item and derives the item's implicit size from it. A
 * new image or fit bound recomputes that size through fitted(), while paint() works from the
 * item's actual size, which the layout may set differently.
 */
#include "widgets/app/picture_view.h"

#include <QPainter>

PictureView::PictureView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{ }

void PictureView::setImage(const QImage &image)
{
    m_image = image;
    updateImplicitSize();
    update();
    Q_EMIT imageChanged();
}

void PictureView::setFitWidth(qreal width)
{
    if (qFuzzyCompare(m_fitWidth, width))
        return;
    m_fitWidth = width;
    updateImplicitSize();
    Q_EMIT fitChanged();
}

void PictureView::setFitHeight(qreal height)
{
    if (qFuzzyCompare(m_fitHeight, height))
        return;
    m_fitHeight = height;
    updateImplicitSize();
    Q_EMIT fitChanged();
}

QSizeF PictureView::fitted(QSizeF size, QSizeF box)
{
    if (size.isEmpty() || box.isEmpty())
        return {};
    if (size.width() <= box.width() && size.height() <= box.height())
        return size;
    return size.scaled(box, Qt::KeepAspectRatio);
}

QImage PictureView::thumbnail(const QImage &image, QSize box)
{
    if (image.isNull() || (image.width() <= box.width() && image.height() <= box.height()))
        return image;
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void PictureView::updateImplicitSize()
{
    // Image sizes are in device pixels, fit bounds in logical ones. At ratio 2, a 1000×500 image
    // counts as 500×250 and, bounded by 360×240, gives 360×180.
    const qreal ratio = m_image.isNull() ? 1.0 : m_image.devicePixelRatio();
    const QSizeF size = fitted(QSizeF(m_image.size()) / ratio, QSizeF(m_fitWidth, m_fitHeight));
    setImplicitSize(size.width(), size.height());
}

void PictureView::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Unlike fitted(), this also enlarges: a 200×100 image in a 400×400 item is drawn 400×200,
    // starting 100 down.
    const QSizeF shown = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF box(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(box, m_image);
}
