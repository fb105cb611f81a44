#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QUrl;

// The acceptance tests' view of what the application asked the system to
// open: when VESK_CHAT_OPENED_URLS names a file, every web address handed to
// the system's opener (a link, an attachment) is appended to it, one a line,
// instead of starting a browser. Without the variable nothing changes.
class OpenedUrlLog : public QObject
{
    Q_OBJECT

public:
    // A log taking the place of the browser for http and https, or null
    // when the variable is not set.
    static std::unique_ptr<OpenedUrlLog> fromEnvironment();

    explicit OpenedUrlLog(QString path);
    ~OpenedUrlLog() override;

public Q_SLOTS:
    // Called by QDesktopServices::openUrl.
    void open(const QUrl &url);

private:
    QString m_path;
};
