#pragma once

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>

class QNetworkDiskCache;

// The disk cache behind every picture QML loads from the network (avatars,
// sent images), so they survive a restart. QML may build one network access
// manager per loader thread; each gets its own cache folder, the folders
// share one bound between them, and an eviction or a clearing reaches all
// of them.
class ImageCache : public QQmlNetworkAccessManagerFactory
{
public:
    // `directory` is the root folder; empty for the application's cache folder.
    explicit ImageCache(QString directory = {}, qint64 maxBytes = kMaxDiskBytes);

    // All cache folders together are trimmed to this size, oldest pictures
    // first.
    static constexpr qint64 kMaxDiskBytes = 100LL * 1024 * 1024;

    QNetworkAccessManager *create(QObject *parent) override;

    // Forgets the picture at this address, so the next load fetches it again.
    void evict(const QString &url);
    // Forgets every picture, on disk too: after a logout nothing the previous
    // user saw stays on the computer.
    void clear();

    QString directory() const { return m_directory; }

private:
    QString m_directory;
    qint64 m_maxBytes;
    QMutex m_mutex; // create() runs on QML's loader threads
    // One slot per cache folder; a slot whose manager has gone is taken by
    // the next one made, so every folder is counted by a live cache.
    QList<QPointer<QNetworkDiskCache>> m_caches;
};
