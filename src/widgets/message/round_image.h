#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QUrl>

class QNetworkReply;

// A picture clipped to a rounded rectangle (a circle when the radius is half
// the side), drawn with QPainter so that it looks the same on every scene
// graph backend, the software one included. Network pictures come through
// the QML engine's network access, that is the application's disk image cache.
// A download is cut off past kMaxBytes and a picture larger than kMaxPixels is
// refused (status Error), whatever the server sends.
class RoundImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // Drawn while the picture loads, when it fails and when there is none: the
    // shape in placeholderColor with the initial of placeholderName in white.
    // A transparent colour draws nothing.
    Q_PROPERTY(
        QString placeholderName READ placeholderName WRITE setPlaceholderName NOTIFY placeholderChanged)
    Q_PROPERTY(
        QColor placeholderColor READ placeholderColor WRITE setPlaceholderColor NOTIFY placeholderChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxPixels = 40'000'000;
    // Decoded pictures are kept at most this wide and high: avatars are small.
    static constexpr int kKeptSide = 256;
    // Decoded pictures kept for reuse across items, at most this many bytes
    // (a kept picture is at most 256 KiB, so at least 96 of them).
    static constexpr qsizetype kDecodedCacheBytes = 24 * 1024 * 1024;
    // What the shared cache holds now (for tests and benchmarks).
    static qsizetype decodedCacheCount();
    static qsizetype decodedCacheKiB();

    explicit RoundImage(QQuickItem *parent = nullptr);
    ~RoundImage() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    Status status() const { return m_status; }
    QString placeholderName() const { return m_placeholderName; }
    void setPlaceholderName(const QString &name);
    QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor &color);

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();
    void placeholderChanged();

private:
    void load();
    void finish(const QByteArray &bytes);
    void setStatus(Status status);

    QUrl m_source;
    qreal m_radius = 0;
    Status m_status = Null;
    QString m_placeholderName;
    QColor m_placeholderColor = Qt::transparent;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
};
