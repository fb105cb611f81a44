#pragma once

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>

class QNetworkDiskCache;

// The disk cache behind every picture QML loads from the network (avatars,
// sent images), so they survive a restart. QML may build one network access
// manager per loader thread; each gets its own cache folder, and an eviction
// reaches all of them.
class ImageCache : public QQmlNetworkAccessManagerFactory
{
public:
    // `directory` is the root folder; empty for the application's cache folder.
    explicit ImageCache(QString directory = {});

    // Each cache folder is trimmed to this size, oldest pictures first.
    static constexpr qint64 kMaxDiskBytes = 100LL * 1024 * 1024;

    QNetworkAccessManager *create(QObject *parent) override;

    // Forgets the picture at this address, so the next load fetches it again.
    void evict(const QString &url);

    QString directory() const { return m_directory; }

private:
    QString m_directory;
    QMutex m_mutex; // create() runs on QML's loader threads
    QList<QPointer<QNetworkDiskCache>> m_caches;
};
