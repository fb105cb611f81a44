#pragma once

#include <QString>

namespace safe_url {

// Only web addresses go to the system's opener; anything else (a local path,
// a script scheme, a malformed text) is refused. Whatever a message or an
// attachment says, the application hands nothing else to the system.
bool isOpenable(const QString &url);

} // namespace safe_url
