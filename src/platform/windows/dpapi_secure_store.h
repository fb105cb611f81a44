#pragma once

#include "platform/secure_store.h"

#include <memory>

namespace wincore {
class DpapiStore;
}

// SecureStore over the Win32 core's DPAPI file store; each call runs on a
// pool thread.
class DpapiSecureStore final : public SecureStore
{
public:
    DpapiSecureStore(const QString &directory, const QString &application);
    // Under the user's local application data: VESK\VESK Chat\secure.
    static std::shared_ptr<DpapiSecureStore> forCurrentUser();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    std::shared_ptr<const wincore::DpapiStore> m_store;
};
