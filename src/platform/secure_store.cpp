/*
 * Chooses the secret store when compiling: DPAPI files of the current user on Windows, the
 * QtKeychain store under a fixed service name elsewhere.
 */
#include "platform/secure_store.h"

#if defined(Q_OS_WIN)
#include "platform/windows/dpapi_secure_store.h"
#else
#include "platform/keychain_secure_store.h"
#endif

using namespace Qt::Literals::StringLiterals;

std::shared_ptr<SecureStore> createPlatformSecureStore()
{
#if defined(Q_OS_WIN)
    return DpapiSecureStore::forCurrentUser();
#else
    return std::make_shared<KeychainSecureStore>(u"VESK Chat"_s);
#endif
}
