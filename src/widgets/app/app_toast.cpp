/*
 * Holds the state of the toast on screen and the single-shot timer that ends it, and gives QML the
 * instance registered through setQmlInstance().
 */
#include "widgets/app/app_toast.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {
// Turns null when the toast is destroyed, so create() never returns a dangling pointer.
QPointer<AppToast> g_qmlToast;
}

AppToast::AppToast(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AppToast::dismiss);
}

AppToast::~AppToast() = default;

void AppToast::setQmlInstance(AppToast *toast)
{
    g_qmlToast = toast;
}

AppToast *AppToast::create(QQmlEngine *engine, QJSEngine *)
{
    if (!g_qmlToast)
        return new AppToast(engine); // the engine owns it
    // Without this the QML engine would own the singleton and delete an object that belongs to the
    // application.
    QJSEngine::setObjectOwnership(g_qmlToast, QJSEngine::CppOwnership);
    return g_qmlToast;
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
    // Dismissing a hidden toast emits nothing.
    if (!m_visible)
        return;
    m_visible = false;
    Q_EMIT changed();
}
