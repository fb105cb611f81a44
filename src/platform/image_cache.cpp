/*
 * Creates network managers with a disk cache each and removes single pictures from all of those
 * caches. create() records every cache in m_caches, which evict() walks, and m_mutex guards the
 * list because the two may run on different threads. A cache dies with its manager, and its
 * QPointer then reads as null.
 */
#include "image_cache.h"

#include <QDir>
#include <QMetaObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

ImageCache::ImageCache(QString directory)
    : m_directory(directory.isEmpty()
              ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/images"_s
              : std::move(directory))
{ }

QNetworkAccessManager *ImageCache::create(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(manager);
    QMutexLocker lock(&m_mutex);
    // The folders are numbered 0, 1, 2 by the list's size. Entries stay in the list even when
    // their cache is gone, so no number comes up twice; reading the size and appending must share
    // one lock.
    cache->setCacheDirectory(m_directory + u'/' + QString::number(m_caches.size()));
    cache->setMaximumCacheSize(kMaxDiskBytes);
    manager->setCache(cache);
    m_caches.append(cache);
    return manager;
}

void ImageCache::evict(const QString &url)
{
    if (url.isEmpty())
        return;
    const QUrl address(url);
    QMutexLocker lock(&m_mutex);
    for (const QPointer<QNetworkDiskCache> &cache : std::as_const(m_caches)) {
        if (!cache)
            continue;
        // Each cache belongs to its loader thread. The removal is queued there
        // ahead of any later request of that thread, so no stale copy is read.
        if (cache->thread() == QThread::currentThread()) {
            cache->remove(address);
            continue;
        }
        // The cache is the context object, so the call runs on its thread. The address is captured
        // by value, as evict() may have returned by then.
        QMetaObject::invokeMethod(cache.data(), [cache, address] {
            if (cache)
                cache->remove(address);
        });
    }
}
