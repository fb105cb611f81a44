#include "app_context.h"
#include "caret_blink.h"
#include "desktop_launch.h"
#include "desktop_window.h"
#include "logging.h"
#include "main_app.h"
#include "opened_url_log.h"
#include "platform/image_cache.h"
#include "platform/local_time_zone.h"
#include "platform/notifier.h"
#include "platform/secure_store.h"
#include "platform/settings_preferences.h"
#include "platform/taskbar.h"
#include "server_config.h"
#include "session.h"
#include "startup_probe.h"
#include "startup_screenshot.h"
#include "startup_settings.h"
#include "theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    // Before anything else runs: it sets an environment variable.
    platform::pinLocalTimeZone();

    // 1. The toolkit's binding to the platform comes before any platform call.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"VESK"_s);
    QCoreApplication::setApplicationName(u"VESK Chat"_s);
    QGuiApplication::setApplicationDisplayName(u"VESK Chat"_s);
    QGuiApplication::setDesktopFileName(u"vesk-chat"_s);
    startup_settings::apply();

    // 2. Logging: WARNING and above, forwarded to the developer log.
    logging::init();

    // 3. Single instance, launch arguments, desktop notifications.
    const std::unique_ptr<Notifier> notifier = createPlatformNotifier();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    DesktopLaunch launch;
    switch (QCoro::waitFor(launch.init(arguments, notifier.get()))) {
    case SingleInstance::Role::Primary:
        break;
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::Unreachable:
        SingleInstance::tellUnreachable();
        return 1;
    }

    const auto preferences = std::make_shared<SettingsPreferences>();
    AppSession::current().attachStores(createPlatformSecureStore(), preferences);

    // The process-lifetime services and state objects.
    AppContext context(AppSession::current(), server_config::baseUrl(), &launch);
    AppContext::exposeToQml(&context);
    if (MainApp::compactLayoutRequested(arguments, qgetenv("VESK_COMPACT_LAYOUT")))
        context.mainApp()->setUseDesktopLayout(false);

    // 4. The main window, restored to its saved bounds and state.
    AppTheme::loadFonts();
    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s); // where the application's module lives (default from Qt 6.5)
    engine.setNetworkAccessManagerFactory(&context.imageCache());
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(u"qrc:/qt/qml/VeskChat/views/Main.qml"_s));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const std::unique_ptr<Taskbar> taskbar = createPlatformTaskbar();
    DesktopWindow *desktopWindow =
        DesktopWindow::init(window, {preferences, taskbar.get(), notifier.get(), {}});
    QObject::connect(
        &launch, &DesktopLaunch::activationRequested, desktopWindow, &DesktopWindow::bringToFront);
    // The title and the taskbar badge follow the unread total while the home
    // screen is shown; it tells this window itself.

    // 5. The user interface runs.
    const CaretBlinkTimeout caretBlink;
    const std::unique_ptr<OpenedUrlLog> openedUrls = OpenedUrlLog::fromEnvironment();

    startup_screenshot::armFromEnvironment(window);
    startup_probe::armFromEnvironment(window, context.mainApp());
    return app.exec();
}
