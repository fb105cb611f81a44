#include "utils/safe_url.h"

#include <QUrl>

namespace safe_url {

bool isOpenable(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace safe_url
