// The real QML screens, offscreen, against the reference server: the sign-in
// flows as a user drives them.
#include "app_context.h"
#include "desktop_launch.h"
#include "dev_server.h"
#include "fakes/memory_stores.h"
#include "main_app.h"
#include "server_config.h"
#include "services/api_service.h"
#include "session.h"
#include "startup_settings.h"
#include "support/driving_ui.h"
#include "theme.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/login_vm.h"
#include "viewmodels/selected_conversation_vm.h"
#include "widgets/app/app_toast.h"

#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Drives the sign-in screens in one process against a local server that is started once for the
// run. Each case builds the launch data, context, QML engine and window through startApp(), acts
// by clicks and keys, then polls the route and view models until they settle; cleanup() tears all
// of that down again. The server, the memory stores and AppSession::current() outlive a single
// case, so a session left by one case decides where the next one starts. A case that needs another
// starting point clears or overwrites the session before it calls startApp().
Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

class TestUiLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    // Held for the whole run and attached once, so stored sign-ins survive stopApp() the way they
    // survive a restart of the application.
    std::shared_ptr<MemorySecureStore> m_secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> m_prefs = std::make_shared<MemoryPreferences>();
    // The context gets a raw pointer to this object, so it has to outlive m_context.
    std::unique_ptr<DesktopLaunch> m_launch;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Not owned: the window goes away with m_engine, and stopApp() nulls this pointer so that
    // find() returns null instead of searching a dead window.
    QQuickWindow *m_window = nullptr;

    // Starts the screens as main() does, with the given launch token.
    void startApp(std::optional<QString> ssoToken)
    {
        m_launch = std::make_unique<DesktopLaunch>();
        m_launch->pendingSsoToken = std::move(ssoToken);
        m_context =
            std::make_unique<AppContext>(AppSession::current(), server_config::baseUrl(), m_launch.get());
        // Done before the engine loads anything, so the screens find this case's context from
        // their first binding on.
        AppContext::exposeToQml(m_context.get());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = ui_driving::loadMainWindow(*m_engine);
        QVERIFY(m_window);
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window)));
    }
    void stopApp()
    {
        // Reverse order of startApp(): the QML objects go before the context they use, and the
        // context before the launch data it points to.
        m_engine.reset();
        m_context.reset();
        m_launch.reset();
        m_window = nullptr;
    }
    template<typename T = QQuickItem>
    T *find(const char *name)
    {
        // findChild() matches objectName through the QObject tree. The result is null while a
        // screen is not loaded, so callers poll for a screen's item before they use it.
        return m_window ? m_window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void click(QQuickItem *item) { ui_driving::click(m_window, item); }
    void typeInto(const char *field, const QString &text)
    {
        ui_driving::typeInto(m_window, find(field), text, ui_driving::Keys::TextOnly);
    }
    MainApp::Route route() const { return m_context->mainApp()->currentRoute(); }

private Q_SLOTS:
    void initTestCase()
    {
        devserver::DevServerOptions options;
        // Port 0 leaves the choice of a free port to the system, so the address is known only
        // after start().
        options.port = 0;
        options.demo = true;
        options.passwordIterations = 1000;
        options.accessTokenSeconds = 3600;
        m_server = std::make_unique<devserver::DevServer>(options);
        QString error;
        QVERIFY2(m_server->start(&error) != 0, qPrintable(error));
        // Set after start(), when the address exists, and before the first startApp(), which reads
        // server_config::baseUrl().
        qputenv("VESK_CHAT_SERVER_URL", m_server->baseUrl().toUtf8());
        AppSession::current().attachStores(m_secure, m_prefs);
        startup_settings::apply();
        AppTheme::loadFonts();
    }
    void cleanup() { stopApp(); }

    void formSignIn()
    {
        startApp(std::nullopt);
        QTRY_COMPARE(route(), MainApp::Route::Login); // nothing stored: splash → login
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
        // The key goes to the window and reaches whichever item has the focus, so this covers
        // submitting from the keyboard; the other attempts in this case click the button.
        QTest::keyClick(static_cast<QWindow *>(m_window), Qt::Key_Return);
        QTRY_VERIFY(m_context->login()->hasError());
        QVERIFY(!m_context->login()->errorMessage().isEmpty());
        QCOMPARE(route(), MainApp::Route::Login);

        // Right password: home.
        find("passwordField")->setProperty("text", QString());
        typeInto("passwordField", u"Demo@123"_s);
        click(find("signInButton"));
        QTRY_COMPARE(route(), MainApp::Route::Home);
        QVERIFY(AppSession::current().hasAccessToken());
        // The conversation list pane is on screen.
        QTRY_VERIFY(find("homeTitle"));
        QCOMPARE(find("homeTitle")->property("text").toString(), u"TIN NHẮN"_s);
    }

    // Signed in, a conversation selected, then the session ends: the login
    // screen opens on an empty form, "Đăng nhập" on it signs nobody in, and
    // nothing of the previous user stays selected.
    void signOutStartsClean()
    {
        // formSignIn() leaves a stored session, which would open home instead of login. waitFor()
        // runs the event loop until the clearing is complete.
        QCoro::waitFor(AppSession::current().clear());
        startApp(std::nullopt);
        QTRY_COMPARE(route(), MainApp::Route::Login);
        QTRY_VERIFY(!find("navigator")->property("busy").toBool());
        typeInto("usernameField", u"demo"_s);
        typeInto("passwordField", u"Demo@123"_s);
        click(find("signInButton"));
        QTRY_COMPARE(route(), MainApp::Route::Home);
        // Gives the sign-out something to drop; otherwise the check for an empty conversationId()
        // below would prove nothing.
        m_context->selectedConversation()->setConversationId(u"c1"_s);

        // Created before the signal is emitted, so it also shows that one expiry resets to login
        // exactly once.
        QSignalSpy toLogin(m_context->mainApp(), &MainApp::resetToLogin);
        Q_EMIT m_context->api().onSessionExpired();
        QTRY_COMPARE(route(), MainApp::Route::Login);
        QCOMPARE(toLogin.count(), 1);
        QCOMPARE(m_context->selectedConversation()->conversationId(), QString());
        QTRY_VERIFY(!find("navigator")->property("busy").toBool());
        QTRY_VERIFY(find("signInButton") && find("signInButton")->isVisible());
        QCOMPARE(find("usernameField")->property("text").toString(), QString());

        // Created after the first sign-in, so its count covers only attempts made on the reopened
        // form.
        QSignalSpy signedIn(m_context->login(), &LoginVM::signedIn);
        click(find("signInButton"));
        QTRY_COMPARE(m_context->login()->errorMessage(), LoginVM::kIncomplete);
        // A new user name alone is not sent with the old password either.
        typeInto("usernameField", u"an.nguyen"_s);
        QVERIFY(!m_context->login()->hasError());
        // Adds no characters: the password stays as the sign-out left it, and the attempt must
        // fail as incomplete.
        typeInto("passwordField", QString());
        QTest::keyClick(static_cast<QWindow *>(m_window), Qt::Key_Return);
        QTRY_VERIFY(m_context->login()->hasError());
        QCOMPARE(m_context->login()->errorMessage(), LoginVM::kIncomplete);
        // A sign-in would finish asynchronously, and the checks below look only once; the wait
        // gives a late signedIn time to show up.
        QTest::qWait(50);
        QCOMPARE(signedIn.count(), 0);
        QCOMPARE(route(), MainApp::Route::Login);
    }

    void storedSessionAndEmptyToken()
    {
        // The session stored by the previous sign-in decides; "--sso-token=" is no token.
        startApp(u""_s);
        QTRY_COMPARE(route(), MainApp::Route::Home);
    }

    void ssoLaunchToken()
    {
        QCoro::waitFor(AppSession::current().clear());
        startApp(u"vesk-demo-sso"_s);
        QTRY_COMPARE(route(), MainApp::Route::Home);
        // Tests that the optional holds no value; an empty string left in it would still fail
        // here.
        QVERIFY(!m_launch->pendingSsoToken); // used once
    }

    void refusedRefreshLandsOnLoginWithToast()
    {
        // An expired access token whose refresh token the server refuses.
        AppSession &session = AppSession::current();
        session.accessToken = u"eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjEwMDAwMDAwMDAsInVzZXJuYW1lIjoiZGVtbyJ9.c2ln"_s;
        session.refreshToken = u"refused"_s;
        session.userId = u"1"_s;
        // Saved before startApp(), so the launch finds these values in place of the session left
        // by the previous case.
        QCoro::waitFor(session.save());
        startApp(std::nullopt);
        QTRY_COMPARE(route(), MainApp::Route::Login);
        // Polled separately, since the toast need not be there at the moment the route changes.
        QTRY_COMPARE(m_context->toast().message(), MainApp::kSessionExpired);
    }
};

QTEST_MAIN(TestUiLogin)
#include "tst_ui_login.moc"
