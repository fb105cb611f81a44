#include "round_image.h"

#include "utils/message_format.h"
#include "utils/safe_url.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QQuickWindow>
#include <QThreadPool>
#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Decoded pictures by address, shared by every RoundImage of the process: the
// same few avatars appear on hundreds of rows, and a row scrolled back into
// view finds its picture here instead of reading and decoding it again.
// QImage is implicitly shared, so a hit copies no pixels. Cost in KiB.
QCache<QString, QImage> &decodedPictures()
{
    static QCache<QString, QImage> cache(RoundImage::kDecodedCacheBytes / 1024);
    return cache;
}

// Large pictures (a message's) are kept apart, in a smaller cache: each is
// seen on one row, where an avatar is seen on hundreds.
QCache<QString, QImage> &decodedLargePictures()
{
    static QCache<QString, QImage> cache(RoundImage::kDecodedLargeCacheBytes / 1024);
    return cache;
}

// Where an item keeps its decoded pictures: large ones apart.
QCache<QString, QImage> &decodedCacheFor(int decodeWidth)
{
    return decodeWidth > 0 ? decodedLargePictures() : decodedPictures();
}

// Rounded copies by picture, size and radius. Items paint on the scene
// graph's thread where it has one, hence the lock.
struct RoundedKey
{
    qint64 picture; // QImage::cacheKey of the decoded picture
    QSize pixels;
    qreal radius;
    bool operator==(const RoundedKey &) const = default;
    friend size_t qHash(const RoundedKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.picture, key.pixels.width(), key.pixels.height(), key.radius);
    }
};

QCache<RoundedKey, QImage> &roundedPictures()
{
    static QCache<RoundedKey, QImage> cache(RoundImage::kRoundedCacheBytes / 1024);
    return cache;
}

QMutex &roundedLock()
{
    static QMutex mutex;
    return mutex;
}

// `picture` covering `pixels` (cropped around the centre), with its corners
// cut to `radius` and left transparent.
QImage roundedCopy(const QImage &picture, QSize pixels, qreal radius, qreal ratio)
{
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), QSizeF(pixels) / ratio);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);
    const QSizeF shown = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2, shown.width(),
        shown.height());
    painter.drawImage(target, picture);
    return out;
}

// Decodes `bytes`: at most kKeptSide on a side (`keptWidth` 0), or at most
// `keptWidth` wide and kMaxAspect times that high. A null image when the
// bytes are no picture or a larger one than kMaxPixels.
QImage decode(const QByteArray &bytes, int keptWidth)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > RoundImage::kMaxPixels)
        return {};
    constexpr int side = RoundImage::kKeptSide;
    if (keptWidth > 0) {
        const QSize box(keptWidth, keptWidth * RoundImage::kMaxAspect);
        if (size.width() > box.width() || size.height() > box.height())
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    } else if (size.width() > side || size.height() > side) {
        // Enough pixels to cover the box; a very long strip is fitted instead.
        QSize kept = size.scaled(side, side, Qt::KeepAspectRatioByExpanding);
        if (kept.width() > 4 * side || kept.height() > 4 * side)
            kept = size.scaled(side, side, Qt::KeepAspectRatio);
        reader.setScaledSize(kept.expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

} // namespace

qsizetype RoundImage::decodedCacheCount()
{
    return decodedPictures().count() + decodedLargePictures().count();
}

qsizetype RoundImage::decodedCacheKiB()
{
    return decodedPictures().totalCost() + decodedLargePictures().totalCost();
}

qsizetype RoundImage::roundedCacheKiB()
{
    QMutexLocker lock(&roundedLock());
    return roundedPictures().totalCost();
}

void RoundImage::forgetPictures()
{
    decodedPictures().clear();
    decodedLargePictures().clear();
    QMutexLocker lock(&roundedLock());
    roundedPictures().clear();
}

RoundImage::RoundImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

RoundImage::~RoundImage()
{
    // The download belongs to its network manager, which may already be gone
    // with the engine (and the download with it) when the app quits.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void RoundImage::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    if (isComponentComplete())
        load();
}

void RoundImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RoundImage::setPlaceholderName(const QString &name)
{
    if (m_placeholderName == name)
        return;
    m_placeholderName = name;
    Q_EMIT placeholderChanged();
    if (m_status != Ready)
        update();
}

void RoundImage::setPlaceholderColor(const QColor &color)
{
    if (m_placeholderColor == color)
        return;
    m_placeholderColor = color;
    Q_EMIT placeholderChanged();
    if (m_status != Ready)
        update();
}

void RoundImage::setDecodeWidth(int width)
{
    width = std::max(0, width);
    if (m_decodeWidth == width)
        return;
    m_decodeWidth = width;
    Q_EMIT decodeWidthChanged();
    if (isComponentComplete())
        load();
}

qreal RoundImage::pixelRatio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : qApp->devicePixelRatio();
}

int RoundImage::keptWidth() const
{
    return m_decodeWidth > 0 ? int(std::ceil(m_decodeWidth * pixelRatio())) : 0;
}

QString RoundImage::decodedKey() const
{
    const QString url = m_source.toString(QUrl::FullyEncoded);
    const int kept = keptWidth();
    return kept > 0 ? url + u'#' + QString::number(kept) : url;
}

void RoundImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    load();
}

void RoundImage::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    update();
    Q_EMIT statusChanged();
}

void RoundImage::load()
{
    if (m_reply) {
        QNetworkReply *old = m_reply;
        m_reply = nullptr;
        old->abort();
        old->deleteLater();
    }
    ++m_loads;
    const bool hadPicture = !m_image.isNull();
    m_image = {};
    if (hadPicture)
        Q_EMIT pictureSizeChanged();
    update();
    const safe_url::PictureSource kind = safe_url::pictureSource(m_source);
    if (kind == safe_url::PictureSource::None) {
        setStatus(Null);
        return;
    }
    // Refused before anything is opened: the placeholder stays.
    if (kind == safe_url::PictureSource::Refused) {
        setStatus(Error);
        return;
    }
    if (const QImage *known = decodedCacheFor(m_decodeWidth).object(decodedKey())) {
        show(*known);
        return;
    }
    if (kind == safe_url::PictureSource::Bundled) {
        decodeAway({}, u':' + m_source.path());
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    QNetworkAccessManager *network = engine ? engine->networkAccessManager() : nullptr;
    if (!network) {
        setStatus(Error);
        return;
    }
    setStatus(Loading);
    QNetworkRequest request(m_source);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply *reply = network->get(request);
    // The body is taken as it arrives and the network thread keeps at most
    // this much unread, so a server that never stops cannot fill memory
    // before the cap below is seen. (Progress signals are thinned out by the
    // network manager; the data signal is not.)
    reply->setReadBufferSize(kMaxBytes / 4);
    m_reply = reply;
    auto body = std::make_shared<QByteArray>();
    auto refuseIfLarge = [this, reply](qint64 size) {
        if (reply == m_reply && size > kMaxBytes) {
            m_reply = nullptr;
            reply->abort();
            reply->deleteLater();
            setStatus(Error);
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, refuseIfLarge] {
        refuseIfLarge(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, body, refuseIfLarge] {
        if (reply != m_reply)
            return;
        *body += reply->readAll();
        refuseIfLarge(body->size());
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body] {
        reply->deleteLater();
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        if (reply->error() != QNetworkReply::NoError) {
            setStatus(Error);
            return;
        }
        *body += reply->readAll();
        if (body->size() > kMaxBytes) {
            setStatus(Error);
            return;
        }
        decodeAway(std::exchange(*body, {}), {});
    });
}

void RoundImage::decodeAway(const QByteArray &bytes, const QString &resource)
{
    const int kept = keptWidth();
    const QString key = decodedKey();
    setStatus(Loading);
    // Every picture decodes on the thread pool: a large avatar takes a third
    // of a second, and a list shows dozens. A continuation bound to this item
    // is dropped with it; one for an earlier source is dropped by the count
    // of loads.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes, resource, kept] {
        QByteArray data = bytes;
        if (!resource.isEmpty()) {
            QFile file(resource);
            if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxBytes)
                data = file.read(kMaxBytes + 1);
        }
        promise->addResult(data.size() > kMaxBytes ? QImage() : decode(data, kept));
        promise->finish();
    });
    future.then(this, [this, key, loads = m_loads](const QImage &image) {
        if (loads != m_loads)
            return;
        if (image.isNull()) {
            setStatus(Error);
            return;
        }
        decodedCacheFor(m_decodeWidth)
            .insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
        show(image);
    });
}

void RoundImage::show(const QImage &image)
{
    const bool resized = image.size() != m_image.size();
    m_image = image;
    if (resized)
        Q_EMIT pictureSizeChanged();
    setStatus(Ready);
    update();
}

void RoundImage::paint(QPainter *painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), height());
    if (m_status != Ready || m_image.isNull()) {
        if (m_placeholderColor.alpha() == 0)
            return;
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_placeholderColor);
        painter->drawRoundedRect(box, m_radius, m_radius);
        QFont font = QGuiApplication::font();
        font.setBold(true);
        font.setPixelSize(std::max(1, int(std::min(box.width(), box.height()) / 2 * 0.75)));
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(
            box, Qt::AlignCenter | Qt::TextSingleLine, message_format::avatarInitial(m_placeholderName));
        return;
    }
    const qreal ratio = pixelRatio();
    const RoundedKey key {
        m_image.cacheKey(), (box.size() * ratio).toSize().expandedTo(QSize(1, 1)), m_radius};
    QImage rounded;
    {
        QMutexLocker lock(&roundedLock());
        if (const QImage *known = roundedPictures().object(key))
            rounded = *known;
    }
    if (rounded.isNull()) {
        rounded = roundedCopy(m_image, key.pixels, m_radius, ratio);
        QMutexLocker lock(&roundedLock());
        roundedPictures().insert(
            key, new QImage(rounded), std::max<qsizetype>(1, rounded.sizeInBytes() / 1024));
    }
    // Pixel for pixel: a smoothed copy goes through the raster engine's
    // thread pool.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QPointF(0, 0), rounded);
}
