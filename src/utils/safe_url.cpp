#include "utils/safe_url.h"

#include <QUrl>

namespace safe_url {

bool isOpenable(const QString &url)
{
    // Read as the opener will read it: leniently, so that a link a message
    // shows with "|", "{" or a space in it still opens (those characters are
    // percent-encoded on the way). Leniency never widens what is opened: the
    // scheme and the host are checked on the parsed address.
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

PictureSource pictureSource(const QUrl &url)
{
    if (url.isEmpty())
        return PictureSource::None;
    if (!url.isValid())
        return PictureSource::Refused;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return url.host().isEmpty() ? PictureSource::Refused : PictureSource::Web;
    // A resource path names nothing outside the executable, whatever its host.
    if (scheme == u"qrc")
        return PictureSource::Bundled;
    return PictureSource::Refused;
}

} // namespace safe_url
