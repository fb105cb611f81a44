/*
 * Hands out network managers that each own a disk cache in a numbered folder, and reaches those
 * caches again to resize, evict or clear them. The list of slots is shared between threads and
 * guarded by the mutex, but the caches themselves are only touched in their own threads, through
 * onItsThread(). The pointers in the list do not own: a cache dies with its manager and leaves its
 * slot null.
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
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each cache belongs to its loader thread: work for it runs there, queued
// ahead of any later request of that thread.
template<typename Work>
void onItsThread(const QPointer<QNetworkDiskCache> &cache, Work work)
{
    if (!cache)
        return;
    if (cache->thread() == QThread::currentThread()) {
        work(cache.data());
        return;
    }
    // The cache is also the context object, so the call is queued to its thread and dropped if the
    // cache is destroyed first.
    QMetaObject::invokeMethod(cache.data(), [cache, work] {
        if (cache)
            work(cache.data());
    });
}

} // namespace

ImageCache::ImageCache(QString directory, qint64 maxBytes)
    : m_directory(directory.isEmpty()
              ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/images"_s
              : std::move(directory))
    , m_maxBytes(maxBytes)
{ }

QNetworkAccessManager *ImageCache::create(QObject *parent)
{
    auto *manager = new QNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(manager);
    QMutexLocker lock(&m_mutex);
    auto free = std::find_if(m_caches.begin(), m_caches.end(), [](const auto &c) { return c.isNull(); });
    qsizetype slot = free - m_caches.begin();
    if (free == m_caches.end()) {
        slot = m_caches.size();
        m_caches.append(nullptr);
    }
    // The slot is filled before the share is computed, so the new cache counts: with the default
    // 100 MiB, a fourth slot lowers each share from about 33 to 25 MiB.
    m_caches[slot] = cache;
    cache->setCacheDirectory(m_directory + u'/' + QString::number(slot));
    // The bound is shared evenly; the folders already there shrink to their
    // new share.
    const qint64 share = m_maxBytes / m_caches.size();
    cache->setMaximumCacheSize(share);
    for (const QPointer<QNetworkDiskCache> &other : std::as_const(m_caches)) {
        if (other != cache)
            onItsThread(other, [share](QNetworkDiskCache *c) { c->setMaximumCacheSize(share); });
    }
    manager->setCache(cache);
    return manager;
}

void ImageCache::evict(const QString &url)
{
    if (url.isEmpty())
        return;
    const QUrl address(url);
    QMutexLocker lock(&m_mutex);
    for (const QPointer<QNetworkDiskCache> &cache : std::as_const(m_caches))
        onItsThread(cache, [address](QNetworkDiskCache *c) { c->remove(address); });
}

void ImageCache::clear()
{
    QMutexLocker lock(&m_mutex);
    for (qsizetype slot = 0; slot < m_caches.size(); ++slot) {
        // A slot without a live cache has nobody to empty its folder, so the folder is deleted
        // directly.
        if (m_caches[slot])
            onItsThread(m_caches[slot], [](QNetworkDiskCache *c) { c->clear(); });
        else
            QDir(m_directory + u'/' + QString::number(slot)).removeRecursively();
    }
    // Folders of an earlier run that had more loader threads than this one.
    const QDir root(m_directory);
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        // The conversion must come first because it sets isNumber. With two slots "0" and "1"
        // stay, while "2" and any name that is no number go, so the root must not hold other
        // folders worth keeping.
        if (name.toLongLong(&isNumber) >= m_caches.size() || !isNumber)
            QDir(root.filePath(name)).removeRecursively();
    }
}
