/*
 * Wraps QtKeychain's signal-based jobs in coroutines. Each operation sets up a job with makeJob(),
 * awaits run() and then looks at the job's error, which raise() turns into a StoreError. The job's
 * owner lives in the coroutine frame, so the job outlasts the wait and can still be queried.
 */
#include "platform/keychain_secure_store.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

using namespace Qt::Literals::StringLiterals;

namespace {

template<typename JobT>
std::unique_ptr<JobT> makeJob(const QString &service, const QString &key)
{
    auto job = std::make_unique<JobT>(service);
    // A job deletes itself after finishing by default; the unique_ptr would then delete it a
    // second time.
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

// Runs a job to its end. A job may finish inside start() (no keyring backend,
// for one), so the flag is connected before starting.
QCoro::Task<> run(QKeychain::Job *job)
{
    bool finished = false;
    const auto connection =
        QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    // Waiting for a signal that start() has already emitted would never resume.
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
    // The lambda refers to the local flag, so it must not stay connected after this coroutine
    // ends.
    QObject::disconnect(connection);
}

[[noreturn]] void raise(const QKeychain::Job &job, const QString &what)
{
    throw StoreError(u"Secure store %1 failed: %2"_s.arg(what, job.errorString()));
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{ }

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    // A missing entry is an ordinary answer, kept apart from a stored empty string.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        raise(*job, u"read"_s);
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        raise(*job, u"write"_s);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // Deleting a key that is not there counts as done, so a removal can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        raise(*job, u"delete"_s);
}
