#include "widgets/app/app_toast.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

AppToast::AppToast(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AppToast::dismiss);
}

AppToast *AppToast::instance()
{
    static AppToast *toast = new AppToast(QCoreApplication::instance());
    return toast;
}

AppToast *AppToast::create(QQmlEngine *, QJSEngine *)
{
    AppToast *toast = instance();
    QJSEngine::setObjectOwnership(toast, QJSEngine::CppOwnership);
    return toast;
}

void AppToast::show(const QString &message, bool error, const QString &icon)
{
    // The toast on screen leaves at once; the new one gets its full time.
    m_timer.stop();
    m_visible = true;
    m_message = message;
    m_error = error;
    m_icon = !icon.isEmpty() ? icon : (error ? u"error"_s : u"check"_s);
    ++m_serial;
    m_timer.start(error ? errorDuration : successDuration);
    Q_EMIT changed();
}

void AppToast::dismiss()
{
    m_timer.stop();
    if (!m_visible)
        return;
    m_visible = false;
    Q_EMIT changed();
}
