#include "round_image.h"

#include "utils/message_format.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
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

QString cacheKey(const QUrl &source)
{
    return source.toString(QUrl::FullyEncoded);
}

} // namespace

qsizetype RoundImage::decodedCacheCount()
{
    return decodedPictures().count();
}

qsizetype RoundImage::decodedCacheKiB()
{
    return decodedPictures().totalCost();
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
    m_image = {};
    update();
    if (m_source.isEmpty()) {
        setStatus(Null);
        return;
    }
    if (const QImage *known = decodedPictures().object(cacheKey(m_source))) {
        m_image = *known;
        setStatus(Ready);
        update();
        return;
    }
    const QString scheme = m_source.scheme();
    if (scheme == u"file"_s || scheme == u"qrc"_s) {
        QFile file(scheme == u"qrc"_s ? u':' + m_source.path() : m_source.toLocalFile());
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes) {
            setStatus(Error);
            return;
        }
        finish(file.readAll());
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    QNetworkAccessManager *network = engine ? engine->networkAccessManager() : nullptr;
    if (!network || (scheme != u"http"_s && scheme != u"https"_s)) {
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
        finish(std::exchange(*body, {}));
    });
}

void RoundImage::finish(const QByteArray &bytes)
{
    if (bytes.size() > kMaxBytes) {
        setStatus(Error);
        return;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels) {
        setStatus(Error);
        return;
    }
    if (size.width() > kKeptSide || size.height() > kKeptSide) {
        // Enough pixels to cover the box; a very long strip is fitted instead.
        QSize kept = size.scaled(kKeptSide, kKeptSide, Qt::KeepAspectRatioByExpanding);
        if (kept.width() > 4 * kKeptSide || kept.height() > 4 * kKeptSide)
            kept = size.scaled(kKeptSide, kKeptSide, Qt::KeepAspectRatio);
        reader.setScaledSize(kept.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        setStatus(Error);
        return;
    }
    decodedPictures().insert(
        cacheKey(m_source), new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    m_image = std::move(image);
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
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    painter->setClipPath(clip);
    // Cover the box, cropping the longer side around the centre.
    const QSizeF shown = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2, shown.width(),
        shown.height());
    painter->drawImage(target, m_image);
}
