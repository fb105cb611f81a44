#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

// A failure of a backing store other than "no such key". Callers that do not
// catch it let it reach their own caller.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};

// Per-user protected key-value store for secrets (the session's tokens).
// Asynchronous: the system keyring answers over IPC.
class SecureStore
{
public:
    virtual ~SecureStore() = default;
    // Absent when the key is not stored. Throws StoreError on any other failure.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting a key that is not stored is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;
};

#include <memory>

// The store of the running platform: our own DPAPI file store on Windows,
// QtKeychain over the Secret Service elsewhere.
std::shared_ptr<SecureStore> createPlatformSecureStore();
