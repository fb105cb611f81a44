// The real QML screens, offscreen, against the reference server: the sign-in
// flows as a user drives them.
#include "app_context.h"
#include "desktop_launch.h"
#include "dev_server.h"
#include "fakes/memory_stores.h"
#include "main_app.h"
#include "session.h"
#include "theme.h"
#include "viewmodels/login_vm.h"
#include "widgets/app/app_toast.h"

#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

class TestUiLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::shared_ptr<MemorySecureStore> m_secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> m_prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    // Starts the screens as main() does, with the given launch token.
    void startApp(std::optional<QString> ssoToken)
    {
        DesktopLaunch::pendingSsoToken = std::move(ssoToken);
        m_context = std::make_unique<AppContext>(nullptr);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(u"qrc:/qt/qml"_s);
        m_engine->load(QUrl(u"qrc:/qt/qml/VeskChat/views/Main.qml"_s));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window)));
    }
    void stopApp()
    {
        m_engine.reset();
        m_context.reset();
        m_window = nullptr;
    }
    template<typename T = QQuickItem>
    T *find(const char *name)
    {
        return m_window ? m_window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(static_cast<QWindow *>(m_window), Qt::LeftButton, {}, centre.toPoint());
    }
    void typeInto(const char *field, const QString &text)
    {
        QQuickItem *item = find(field);
        QVERIFY(item);
        item->forceActiveFocus();
        for (const QChar c : text)
            QTest::sendKeyEvent(
                QTest::Click, static_cast<QWindow *>(m_window), Qt::Key_unknown, QString(c), {});
    }
    QString route() const { return m_context->mainApp()->currentRoute(); }

private Q_SLOTS:
    void initTestCase()
    {
        devserver::DevServerOptions options;
        options.port = 0;
        options.demo = true;
        options.passwordIterations = 1000;
        options.accessTokenSeconds = 3600;
        m_server = std::make_unique<devserver::DevServer>(options);
        QString error;
        QVERIFY2(m_server->start(&error) != 0, qPrintable(error));
        qputenv("VESK_CHAT_SERVER_URL", m_server->baseUrl().toUtf8());
        AppSession::current().attachStores(m_secure, m_prefs);
        AppTheme::loadFonts();
    }
    void cleanup() { stopApp(); }

    void formSignIn()
    {
        startApp(std::nullopt);
        QTRY_COMPARE(route(), MainApp::kLogin); // nothing stored: splash → login
        QTRY_VERIFY(find("signInButton"));
        QTRY_VERIFY(!find("navigator")->property("busy").toBool()); // the page has slid in

        // Blank fields.
        click(find("signInButton"));
        QTRY_COMPARE(m_context->login()->errorMessage(), LoginVM::kIncomplete);
        QVERIFY(find("errorBox")->isVisible());

        // The user name arrives lower-cased and without spaces; typing hides the error.
        typeInto("usernameField", u"De Mo"_s);
        QCOMPARE(find("usernameField")->property("text").toString(), u"demo"_s);
        QCOMPARE(m_context->login()->username(), u"demo"_s);
        QVERIFY(!find("errorBox")->isVisible());

        // Wrong password: the server's message is shown.
        typeInto("passwordField", u"sai"_s);
        QTest::keyClick(static_cast<QWindow *>(m_window), Qt::Key_Return);
        QTRY_VERIFY(m_context->login()->hasError());
        QVERIFY(!m_context->login()->errorMessage().isEmpty());
        QCOMPARE(route(), MainApp::kLogin);

        // Right password: home.
        find("passwordField")->setProperty("text", QString());
        typeInto("passwordField", u"Demo@123"_s);
        click(find("signInButton"));
        QTRY_COMPARE(route(), MainApp::kHome);
        QVERIFY(AppSession::current().hasAccessToken());
    }

    void storedSessionAndEmptyToken()
    {
        // The session stored by the previous sign-in decides; "--sso-token=" is no token.
        startApp(u""_s);
        QTRY_COMPARE(route(), MainApp::kHome);
    }

    void ssoLaunchToken()
    {
        QCoro::waitFor(AppSession::current().clear());
        startApp(u"vesk-demo-sso"_s);
        QTRY_COMPARE(route(), MainApp::kHome);
        QVERIFY(!DesktopLaunch::pendingSsoToken); // used once
    }

    void refusedRefreshLandsOnLoginWithToast()
    {
        // An expired access token whose refresh token the server refuses.
        AppSession &session = AppSession::current();
        session.accessToken = u"eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjEwMDAwMDAwMDAsInVzZXJuYW1lIjoiZGVtbyJ9.c2ln"_s;
        session.refreshToken = u"refused"_s;
        session.userId = u"1"_s;
        QCoro::waitFor(session.save());
        AppToast::instance()->dismiss();
        startApp(std::nullopt);
        QTRY_COMPARE(route(), MainApp::kLogin);
        QTRY_COMPARE(AppToast::instance()->message(), MainApp::kSessionExpired);
    }
};

QTEST_MAIN(TestUiLogin)
#include "tst_ui_login.moc"
