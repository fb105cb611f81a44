#pragma once

// The benchmarks that start the real app keep its stored session in the
// Secret Service: they run themselves again inside a private keyring session
// (tests/support/with-keyring) unless they already are in one.

#include <QByteArray>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace bench {

// Returns only inside the keyring session; false when it could not be started.
inline bool inKeyringSession(int argc, char *argv[], const char *withKeyringScript)
{
    if (qgetenv("VESK_IN_KEYRING_SESSION") == "1")
        return true;
    std::vector<char *> args {const_cast<char *>(withKeyringScript)};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(withKeyringScript, args.data());
    std::perror("could not start the keyring session");
    return false;
}

} // namespace bench
