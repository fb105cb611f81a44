/*
 * Diverts web addresses from the desktop's opener into a text file. While a log object lives,
 * QDesktopServices passes http and https addresses to its slot; destroying it gives both schemes
 * back to the system.
 */
#include "opened_url_log.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <memory>

using namespace Qt::Literals::StringLiterals;

std::unique_ptr<OpenedUrlLog> OpenedUrlLog::fromEnvironment()
{
    const QString path = qEnvironmentVariable("VESK_CHAT_OPENED_URLS");
    if (path.isEmpty())
        return nullptr;
    return std::make_unique<OpenedUrlLog>(path);
}

OpenedUrlLog::OpenedUrlLog(QString path)
    : m_path(std::move(path))
{
    // The slot is looked up by this name at run time, so renaming it breaks the diversion without
    // a compile error.
    QDesktopServices::setUrlHandler(u"http"_s, this, "open");
    QDesktopServices::setUrlHandler(u"https"_s, this, "open");
}

OpenedUrlLog::~OpenedUrlLog()
{
    QDesktopServices::unsetUrlHandler(u"http"_s);
    QDesktopServices::unsetUrlHandler(u"https"_s);
}

void OpenedUrlLog::open(const QUrl &url)
{
    QFile log(m_path);
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write(url.toString(QUrl::FullyEncoded).toUtf8() + '\n');
}
