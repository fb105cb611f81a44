#pragma once

#include "platform/secure_store.h"

// SecureStore backed by the operating system's keyring through QtKeychain:
// the Secret Service on Linux. (Windows keeps secrets in the Win32 core's DPAPI
// file store: Credential Manager entries are named by key alone.)
class KeychainSecureStore final : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
