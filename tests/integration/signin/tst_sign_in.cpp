/*
 * Runs sign-in, automatic sign-in, session expiry and screen navigation through the application's
 * own objects against a local DevServer. The server starts once for the whole class, while init()
 * gives each test row empty stores. A Client joins session, REST, hub and login view model on top
 * of those stores; a second Client on the same stores plays the next start of the application.
 * Tasks are driven with QCoro::waitFor, which runs the event loop until they finish. Effects that
 * may come later, such as the hub connecting, are polled with the QTRY macros.
 */
#include "dev_server.h"
#include "fakes/memory_stores.h"
#include "main_app.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/signalr_service.h"
#include "session.h"
#include "viewmodels/login_vm.h"
#include "widgets/app/app_toast.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The client side of one running application: session, REST, hub, sign-in.
struct Client
{
    // Members are built in this order and destroyed in reverse. The api and hub take the session,
    // auth takes the api, and login takes auth and the hub, so moving a line up could pass on an
    // object that is not built yet.
    AppSession session;
    ApiService api;
    AuthService auth {api};
    SignalRService hub;
    LoginVM login {auth, hub};

    // The stores are shared, so what one Client saves is there for the next. The hub's token
    // callback captures this, so a Client must stay at its address.
    Client(
        std::shared_ptr<MemorySecureStore> secure, std::shared_ptr<MemoryPreferences> prefs, const QUrl &base)
        : session(std::move(secure), std::move(prefs))
        , api(session, base)
        , hub([this] { return api.refreshToken(); }, session)
    {
        hub.hubUrl = base.resolved(QUrl(u"hubs/chat"_s));
    }
    // The body runs before any member is destroyed, so the hub closes while the api and session
    // that it uses still exist.
    ~Client() { QCoro::waitFor(hub.disconnect()); }
};

// Listens on a free port just long enough to learn its number. The probe closes on return, so a
// connection to the address finds nobody listening.
QUrl closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QUrl(u"http://127.0.0.1:%1/"_s.arg(probe.serverPort()));
}

} // namespace

class TestSignIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    QUrl m_base;
    std::shared_ptr<MemorySecureStore> m_secure;
    std::shared_ptr<MemoryPreferences> m_prefs;

private Q_SLOTS:
    // A failed check here makes QtTest skip every test of the class, so the others can rely on
    // m_base.
    void initTestCase()
    {
        devserver::DevServerOptions options;
        options.port = 0;
        options.demo = true;
        options.passwordIterations = 1000;
        m_server = std::make_unique<devserver::DevServer>(options);
        QString error;
        // start() gives 0 on failure; with port 0 requested, the address is known only after it
        // has succeeded.
        QVERIFY2(m_server->start(&error) != 0, qPrintable(error));
        m_base = QUrl(m_server->baseUrl());
    }

    // QtTest calls this before each data row, not just each function, so tokens saved by one row
    // cannot sign in the next.
    void init()
    {
        m_secure = std::make_shared<MemorySecureStore>();
        m_prefs = std::make_shared<MemoryPreferences>();
    }

    // In the error column, "*" accepts any message except kIncomplete, for attempts that get past
    // the check for empty fields. An empty text means that no message is compared.
    void login_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty user name") << u""_s << u"Demo@123"_s << false << LoginVM::kIncomplete;
        // A password of nothing but spaces counts as missing.
        QTest::newRow("password of spaces") << u"demo"_s << u"   "_s << false << LoginVM::kIncomplete;
        QTest::newRow("wrong password") << u"demo"_s << u"sai-mat-khau"_s << false << u"*"_s;
        // Spaces around a password belong to it. If they were trimmed, this row would sign in and
        // fail.
        QTest::newRow("password keeps its spaces") << u"demo"_s << u" Demo@123 "_s << false << u"*"_s;
        QTest::newRow("right credentials") << u"demo"_s << u"Demo@123"_s << true << QString();
    }
    void login()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        Client client(m_secure, m_prefs, m_base);
        client.login.setUsername(username);
        client.login.setPassword(password);
        // Created after the setters, so it counts only the changes that login() makes.
        QSignalSpy changes(&client.login, &LoginVM::stateChanged);
        QCOMPARE(QCoro::waitFor(client.login.login()), ok);
        QVERIFY(!client.login.isLoading());
        QCOMPARE(client.login.hasError(), !ok);
        if (error == u"*"_s)
            QVERIFY(!client.login.errorMessage().isEmpty() &&
                client.login.errorMessage() != LoginVM::kIncomplete);
        else if (!error.isEmpty())
            QCOMPARE(client.login.errorMessage(), error);
        if (error == LoginVM::kIncomplete)
            QCOMPARE(changes.count(), 1); // isLoading never set, nothing sent
        if (ok) {
            QVERIFY(client.session.hasAccessToken());
            // A missing entry is read as an empty name, so both fail this check.
            QCOMPARE(m_prefs->value(u"displayName"_s).value_or(QString()).isEmpty(), false);
            // The hub may still be connecting when login() returns, so this polls instead of
            // checking once.
            QTRY_VERIFY(client.hub.isConnected());
        }
        // A failed attempt keeps what was typed for the next try; a signed-in
        // user's name and password are not kept.
        QCOMPARE(client.login.username(), ok ? QString() : username);
        QCOMPARE(client.login.state().password, ok ? QString() : password);
        // Typing hides the error.
        client.login.setPassword(u"x"_s);
        QVERIFY(!client.login.hasError());
    }

    // After a sign-out the form is empty: pressing "Đăng nhập" must not sign
    // the previous user in again, nor send a new user name with the old
    // password.
    void signInAfterSignOutNeedsBothFields()
    {
        Client client(m_secure, m_prefs, m_base);
        client.login.setUsername(u"demo"_s);
        client.login.setPassword(u"Demo@123"_s);
        QVERIFY(QCoro::waitFor(client.login.login()));
        // Ends the session without touching the form, so the fields checked below were already
        // emptied by the successful login().
        QCoro::waitFor(client.session.clear());

        // Created after the first sign-in, whose signal is therefore not counted.
        QSignalSpy signedIn(&client.login, &LoginVM::signedIn);
        QVERIFY(!QCoro::waitFor(client.login.login()));
        QCOMPARE(client.login.errorMessage(), LoginVM::kIncomplete);
        // Only the user name is filled in. If the old password were still held, this attempt would
        // be sent instead of stopping at kIncomplete.
        client.login.setUsername(u"an.nguyen"_s);
        QVERIFY(!QCoro::waitFor(client.login.login()));
        QCOMPARE(client.login.errorMessage(), LoginVM::kIncomplete);
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(!client.session.hasAccessToken());
    }

    // Opening the login screen empties the form but keeps the reason the
    // screen shows (a refused launch token).
    void clearCredentialsKeepsTheError()
    {
        // The closed port yields an error that is not about the fields, so the message has to come
        // through clearCredentials() unchanged.
        Client client(m_secure, m_prefs, closedPort());
        client.login.setUsername(u"demo"_s);
        client.login.setPassword(u"Demo@123"_s);
        QVERIFY(!QCoro::waitFor(client.login.login()));
        const QString error = client.login.errorMessage();
        // Clears both fields without hiding the error, unlike typing through setPassword().
        client.login.clearCredentials();
        QCOMPARE(client.login.username(), QString());
        QCOMPARE(client.login.state().password, QString());
        QVERIFY(client.login.hasError());
        QCOMPARE(client.login.errorMessage(), error);
    }

    // A server that cannot be reached gets its own message about the network, so the user does not
    // take it for a wrong password.
    void loginUnreachable()
    {
        Client client(m_secure, m_prefs, closedPort());
        client.login.setUsername(u"demo"_s);
        client.login.setPassword(u"Demo@123"_s);
        QVERIFY(!QCoro::waitFor(client.login.login()));
        QCOMPARE(client.login.errorMessage(), u"Không thể kết nối server, vui lòng kiểm tra mạng"_s);
    }

    // The optional tells a missing token from an empty one. Neither is tried as a token: the
    // stored session decides, and no error is shown.
    void autoLogin_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<bool>("storedSession");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("ssoError");
        QTest::newRow("no token, nothing stored") << std::optional<QString>() << false << false << false;
        QTest::newRow("empty token: stored session decides")
            << std::optional<QString>(u""_s) << true << true << false;
        QTest::newRow("valid token") << std::optional<QString>(u"vesk-demo-sso"_s) << false << true << false;
        QTest::newRow("refused token, nothing stored")
            << std::optional<QString>(u"bad"_s) << false << false << true;
        // Both flags are true: the refused token leaves its error standing although the stored
        // session then signs the user in.
        QTest::newRow("refused token, stored session")
            << std::optional<QString>(u"bad"_s) << true << true << true;
    }
    void autoLogin()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(bool, storedSession);
        QFETCH(bool, ok);
        QFETCH(bool, ssoError);
        // Signs in through auth alone, which fills the shared stores. This Client is gone at the
        // end of the block, so the next one has only the stores to start from.
        if (storedSession) {
            Client earlier(m_secure, m_prefs, m_base);
            const auto [signedIn, error] = QCoro::waitFor(earlier.auth.login(u"demo"_s, u"Demo@123"_s));
            QVERIFY2(signedIn, qPrintable(error));
        }
        Client client(m_secure, m_prefs, m_base);
        QCOMPARE(QCoro::waitFor(client.login.tryAutoLogin(token)), ok);
        // Compared with ssoError and not with !ok, because having no token and no session is a
        // failure without a message.
        QCOMPARE(client.login.hasError(), ssoError);
        if (ssoError)
            QVERIFY(client.login.errorMessage().startsWith(LoginVM::kSsoFailedPrefix));
        if (ok)
            QTRY_VERIFY(client.hub.isConnected());
    }

    void routeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<MainApp::Route>>("route");
        QTest::newRow("splash") << u"/splash"_s << std::optional(MainApp::Route::Splash);
        QTest::newRow("login") << u"/login"_s << std::optional(MainApp::Route::Login);
        QTest::newRow("home") << u"/home"_s << std::optional(MainApp::Route::Home);
        QTest::newRow("chat") << u"/chat"_s << std::optional(MainApp::Route::Chat);
        QTest::newRow("unknown") << u"/nowhere"_s << std::optional<MainApp::Route>();
        QTest::newRow("without slash") << u"home"_s << std::optional<MainApp::Route>();
    }
    // A known name must survive the way to a route and back. An unknown one gives an empty
    // optional, which must not be dereferenced.
    void routeNames()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<MainApp::Route>, route);
        QCOMPARE(MainApp::routeNamed(name), route);
        if (route)
            QCOMPARE(MainApp::routeName(*route), name);
    }

    // Follows the stack from Splash: replace gives Home, push gives Home and Chat, and each reset
    // leaves its target alone. No step needs a server, hence the closed port.
    void navigation()
    {
        Client client(m_secure, m_prefs, closedPort());
        AppToast toast(nullptr);
        MainApp app(client.api, client.hub, toast);
        using Route = MainApp::Route;
        using Nav = MainApp::Navigation;
        QSignalSpy navigation(&app, &MainApp::navigated);
        QSignalSpy toLogin(&app, &MainApp::resetToLogin);
        QVERIFY(!app.push(Route(42))); // what QML could pass
        QCOMPARE(app.routes(), QList<Route> {Route::Splash});
        QVERIFY(app.replace(Route::Home));
        QVERIFY(app.push(Route::Chat));
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(app.routes(), (QList<Route> {Route::Home, Route::Chat}));
        QCOMPARE(app.currentRoute(), Route::Chat);
        QVERIFY(app.resetTo(Route::Home));
        // A reset to Home must not raise resetToLogin, which belongs to resets that end at Login.
        QCOMPARE(toLogin.count(), 0);
        QVERIFY(app.resetTo(Route::Login));
        QCOMPARE(app.routes(), QList<Route> {Route::Login});
        QCOMPARE(toLogin.count(), 1);
        // The refused push of route 42 is absent, so it must not have raised navigated either.
        const QList<std::pair<Nav, Route>> expected {{Nav::Replace, Route::Home}, {Nav::Push, Route::Chat},
            {Nav::Reset, Route::Home}, {Nav::Reset, Route::Login}};
        // The sizes are compared first because a mismatch returns here, before the loop can index
        // past the recorded signals.
        QCOMPARE(navigation.count(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(navigation[i][0].value<Nav>(), expected[i].first);
            QCOMPARE(navigation[i][1].value<Route>(), expected[i].second);
        }
    }

    void sessionExpiry()
    {
        Client client(m_secure, m_prefs, m_base);
        AppToast toast(nullptr);
        MainApp app(client.api, client.hub, toast);

        // Expiry while the home screen shows: hub first, then login alone.
        client.login.setUsername(u"demo"_s);
        client.login.setPassword(u"Demo@123"_s);
        QVERIFY(QCoro::waitFor(client.login.login()));
        QVERIFY(app.replace(MainApp::Route::Home));
        // The hub has to be up before the spies are created; otherwise its connecting would be
        // counted along with the one change expected from expiry.
        QTRY_VERIFY(client.hub.isConnected());
        QSignalSpy connection(&client.hub, &SignalRService::onConnectionChanged);
        QSignalSpy navigation(&app, &MainApp::navigated);
        QSignalSpy toLogin(&app, &MainApp::resetToLogin);
        // Sampled inside the navigated signal. By the time the wait below ends, the hub could be
        // down in either order, so a later check would prove nothing.
        bool hubDownWhenNavigating = false;
        connect(&app, &MainApp::navigated, this, [&] { hubDownWhenNavigating = !client.hub.isConnected(); });
        // Raises the signal directly, so expiry is handled without waiting for a token to run out.
        Q_EMIT client.api.onSessionExpired();
        QTRY_COMPARE(app.routes(), QList<MainApp::Route> {MainApp::Route::Login});
        QVERIFY(hubDownWhenNavigating);
        QCOMPARE(connection.count(), 1);
        QCOMPARE(toLogin.count(), 1);
        QCOMPARE(toast.message(), MainApp::kSessionExpired);
        QVERIFY(toast.isError());

        // Expiry while the login screen is on top: no navigation, the toast
        // again, and whatever was open for the old session still closes.
        toast.dismiss();
        // Only this spy is cleared; toLogin keeps its count from the first expiry.
        navigation.clear();
        Q_EMIT client.api.onSessionExpired();
        // The toast was dismissed, so its return shows that the second expiry has been handled.
        // Before that, a navigation count of zero would mean little.
        QTRY_VERIFY(toast.isVisible());
        QCOMPARE(navigation.count(), 0);
        // One from each expiry: resetToLogin is raised even when Login is already the only screen.
        QCOMPARE(toLogin.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSignIn)
#include "tst_sign_in.moc"
