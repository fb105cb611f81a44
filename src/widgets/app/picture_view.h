#pragma once

#include <QImage>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QVariant>

// A picture already decoded in memory (the one on the clipboard), drawn to
// fit the item. Its implicit size is the picture's, in logical pixels,
// shrunk to fit fitWidth × fitHeight with its shape kept and never enlarged.
// It reads nothing from anywhere: no address, no file.
class PictureView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // A QImage in a variant, as QML carries one (anything else shows
    // nothing).
    Q_PROPERTY(QVariant picture READ picture WRITE setPicture NOTIFY imageChanged)
    Q_PROPERTY(qreal fitWidth READ fitWidth WRITE setFitWidth NOTIFY fitChanged)
    Q_PROPERTY(qreal fitHeight READ fitHeight WRITE setFitHeight NOTIFY fitChanged)

public:
    explicit PictureView(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QVariant picture() const { return QVariant::fromValue(m_image); }
    void setPicture(const QVariant &picture) { setImage(picture.value<QImage>()); }
    qreal fitWidth() const { return m_fitWidth; }
    void setFitWidth(qreal width);
    qreal fitHeight() const { return m_fitHeight; }
    void setFitHeight(qreal height);

    // `size` shrunk to fit `box` with its shape kept, never enlarged.
    static QSizeF fitted(QSizeF size, QSizeF box);
    // A copy of `image` at most `box` device pixels, made once so that
    // drawing it is cheap; `image` itself when it is small enough.
    static QImage thumbnail(const QImage &image, QSize box);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void imageChanged();
    void fitChanged();

private:
    void updateImplicitSize();

    QImage m_image;
    qreal m_fitWidth = 360;
    qreal m_fitHeight = 240;
};
