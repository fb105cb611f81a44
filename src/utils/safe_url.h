#pragma once

#include <QString>

class QUrl;

namespace safe_url {

// Only web addresses go to the system's opener; anything else (a local path,
// a script scheme, a malformed text) is refused. Whatever a message or an
// attachment says, the application hands nothing else to the system.
bool isOpenable(const QString &url);

// What the user is told when an address is refused or the system cannot open it.
inline const QString kCannotOpenLink = QStringLiteral("Không mở được liên kết");

// Where a picture may be read from. Addresses come from the server (avatars,
// attachments), so only the web is trusted, plus the application's own
// bundled assets; a local path would let a server make us read /dev/zero, a
// FIFO that never ends, any file the user can read, or (on Windows, through
// file://host/share) a network share that is sent the user's credentials.
enum class PictureSource {
    None, // no address: nothing to show
    Web, // http or https with a host
    Bundled, // qrc: the application's own resources
    Refused, // anything else
};
PictureSource pictureSource(const QUrl &url);

} // namespace safe_url
