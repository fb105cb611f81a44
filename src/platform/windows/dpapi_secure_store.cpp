/*
 * Bridges QString coroutines to a blocking store that speaks std::wstring and Win32 error codes.
 * Each operation converts its arguments, runs the store call through runOffThread and, once
 * resumed, turns an error code into a StoreError. The store is shared with the running jobs, so it
 * outlives this object if a call is still pending.
 */
#include "platform/windows/dpapi_secure_store.h"

#include "platform/windows/core/dpapi_store.h"
#include "platform/windows/off_thread.h"

#include <QCoroFuture>

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void raise(const QString &what, DWORD error)
{
    throw StoreError(u"Secure store %1 failed: Win32 error %2"_s.arg(what).arg(error));
}

} // namespace

DpapiSecureStore::DpapiSecureStore(const QString &directory, const QString &application)
    : m_store(std::make_shared<wincore::DpapiStore>(directory.toStdWString(), application.toStdWString()))
{ }

std::shared_ptr<DpapiSecureStore> DpapiSecureStore::forCurrentUser()
{
    const auto directory = wincore::DpapiStore::localAppDataDirectory(L"VESK\\VESK Chat\\secure");
    if (!directory)
        throw StoreError(u"Secure store unavailable: no local application data folder"_s);
    return std::make_shared<DpapiSecureStore>(QString::fromStdWString(*directory), u"VESK Chat"_s);
}

QCoro::Task<std::optional<QString>> DpapiSecureStore::read(QString key)
{
    // The job holds its own store reference and key text, and nothing after the co_await touches
    // `this`.
    const auto result =
        co_await runOffThread([store = m_store, k = key.toStdWString()] { return store->read(k); });
    if (result.error != ERROR_SUCCESS)
        raise(u"read"_s, result.error);
    // No error and no value is an ordinary answer: the caller gets nullopt, not an exception.
    if (!result.value)
        co_return std::nullopt;
    co_return QString::fromStdWString(*result.value);
}

QCoro::Task<> DpapiSecureStore::write(QString key, QString value)
{
    // Both strings are converted before the job is queued, so the pool thread shares no QString
    // with the caller.
    const DWORD error = co_await runOffThread(
        [store = m_store, k = key.toStdWString(), v = value.toStdWString()] { return store->write(k, v); });
    if (error != ERROR_SUCCESS)
        raise(u"write"_s, error);
}

QCoro::Task<> DpapiSecureStore::remove(QString key)
{
    const DWORD error =
        co_await runOffThread([store = m_store, k = key.toStdWString()] { return store->remove(k); });
    if (error != ERROR_SUCCESS)
        raise(u"delete"_s, error);
}
