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
// Only web addresses and the application's own qrc: assets are read (see
// safe_url::pictureSource); any other address shows the placeholder without
// a file being opened. A download is cut off past kMaxBytes, a picture larger
// than kMaxPixels is refused from its header, before it is decoded (status
// Error), whatever the server sends, and decoding runs away from the GUI
// thread.
//
// The rounded picture is made once for each size and kept (shared by every
// item showing the same picture at the same size), so that drawing it again
// is a plain copy: a list row handed another message redraws its avatar and
// picture, and a clipped or scaled draw costs many times a copy.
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
    // A picture shown large (a message's picture): kept at this width in
    // logical pixels, times the screen's ratio, instead of the avatar size of
    // kKeptSide. 0 keeps the avatar size.
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY decodeWidthChanged)
    // The decoded picture's size in pixels; empty until the status is Ready.
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureSizeChanged)
    // kMaxAspect, for a box shown at the picture's shape.
    Q_PROPERTY(int maxAspect READ maxAspect CONSTANT)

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
    // Large pictures (decodeWidth) are kept apart, at most this many bytes,
    // and at most kMaxAspect times as tall as they are wide.
    static constexpr qsizetype kDecodedLargeCacheBytes = 8 * 1024 * 1024;
    static constexpr int kMaxAspect = 4;
    // Rounded copies at the size shown, shared the same way, at most this
    // many bytes.
    static constexpr qsizetype kRoundedCacheBytes = 8 * 1024 * 1024;
    // What the shared caches hold now (for tests and benchmarks).
    static qsizetype decodedCacheCount();
    static qsizetype decodedCacheKiB();
    static qsizetype roundedCacheKiB();
    // Empties the shared caches (a logout); items keep what they show.
    static void forgetPictures();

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
    int decodeWidth() const { return m_decodeWidth; }
    void setDecodeWidth(int width);
    QSize pictureSize() const { return m_image.size(); }
    static int maxAspect() { return kMaxAspect; }

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();
    void placeholderChanged();
    void decodeWidthChanged();
    void pictureSizeChanged();

private:
    void load();
    // Decodes `bytes`, or the bundled resource at `resource`, on the thread
    // pool (status Loading meanwhile).
    void decodeAway(const QByteArray &bytes, const QString &resource);
    void show(const QImage &image);
    void setStatus(Status status);
    // The screen's ratio of device pixels to logical ones.
    qreal pixelRatio() const;
    // The width pictures are kept at, in device pixels (0: the avatar size).
    int keptWidth() const;
    QString decodedKey() const;

    QUrl m_source;
    qreal m_radius = 0;
    Status m_status = Null;
    QString m_placeholderName;
    QColor m_placeholderColor = Qt::transparent;
    int m_decodeWidth = 0;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
    // Counts loads, so that a decode finishing after the source changed is
    // dropped.
    quint64 m_loads = 0;
};
