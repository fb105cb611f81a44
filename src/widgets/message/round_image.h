#pragma once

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

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();

private:
    void load();
    void finish(const QByteArray &bytes);
    void setStatus(Status status);

    QUrl m_source;
    qreal m_radius = 0;
    Status m_status = Null;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
};
