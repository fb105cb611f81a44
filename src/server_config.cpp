/*
 * Supplies the server address, taking the environment's value if it passes validate() and the
 * built-in one otherwise. Both go through the same checks, so the scheme rules and the trailing
 * slash hold for either source.
 */
#include "server_config.h"

#include "logging.h"

#include <QHostAddress>

using namespace Qt::Literals::StringLiterals;

namespace server_config {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<QUrl> validate(const QString &text, QString *error)
{
    // Strict mode rejects malformed text instead of repairing it.
    QUrl url(text.trimmed(), QUrl::StrictMode);
    auto fail = [&](const QString &why) -> std::optional<QUrl> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!url.isValid() || url.host().isEmpty())
        return fail(u"not an absolute URL with a host"_s);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http"_s) {
        if (!isLoopbackHost(url.host()))
            return fail(u"plain http is only allowed for loopback hosts"_s);
    } else if (scheme != u"https"_s) {
        return fail(u"the scheme must be https"_s);
    }
    if (!url.query().isEmpty() || !url.fragment().isEmpty() || !url.userInfo().isEmpty())
        return fail(u"the URL must not carry a query, fragment or user info"_s);
    QString path = url.path();
    // Relative paths replace what follows the last slash: "api/x" against "/chat" gives "/api/x",
    // against "/chat/" it gives "/chat/api/x".
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path);
    return url;
}

QUrl baseUrl()
{
    // Evaluated on the first call only; later changes of the variable have no effect.
    static const QUrl url = [] {
        const QString fromEnv = qEnvironmentVariable("VESK_CHAT_SERVER_URL");
        if (!fromEnv.isEmpty()) {
            QString why;
            if (auto valid = validate(fromEnv, &why))
                return *valid;
            qCWarning(lcApi).noquote() << "Ignoring VESK_CHAT_SERVER_URL:" << why;
        }
        QString why;
        if (auto builtIn = validate(QString::fromUtf8(VESK_SERVER_URL_DEFAULT), &why))
            return *builtIn;
        qCWarning(lcApi).noquote() << "Built-in server URL is invalid:" << why;
        // An empty URL tells the caller that neither source was usable.
        return QUrl();
    }();
    return url;
}

} // namespace server_config
