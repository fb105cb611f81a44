/*
 * Secure-store operations suspend before they touch the log or the hash, so their effects show
 * only once the task has resumed, while preference lookups answer at once.
 */
#include "fakes/memory_stores.h"

#include <QCoroTimer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {
// Yield to the event loop once, as a real keyring answers asynchronously.
QCoro::Task<> yieldOnce()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    // The timer lives in the coroutine frame, so it outlasts the suspension.
    co_await timer;
}
} // namespace

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_await yieldOnce();
    log << u"read:"_s + key;
    const auto it = data.constFind(key);
    // A missing key gives nullopt; a stored empty string is still returned as a value.
    if (it == data.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    co_await yieldOnce();
    log << u"write:%1=%2"_s.arg(key, value);
    ++writes;
    data.insert(key, value);
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    co_await yieldOnce();
    log << u"remove:"_s + key;
    data.remove(key);
}

std::optional<QString> MemoryPreferences::value(const QString &key) const
{
    const auto it = data.constFind(key);
    if (it == data.constEnd())
        return std::nullopt;
    return *it;
}
