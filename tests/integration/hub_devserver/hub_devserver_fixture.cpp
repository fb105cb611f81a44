/*
 * Sets up both ends of a hub test in one process: a reference server with known users and a client
 * whose time limits are cut to fractions of a second. A test starts the server first, builds a
 * client on its base URL and signs in before it connects, since sign-in goes through the client's
 * REST side. The expired token and the warning counter serve tests that check how a connection
 * starts.
 */
#include "hub_devserver_fixture.h"

#include "services/auth_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

HubClient::HubClient(const QString &baseUrl)
{
    session.attachStores(std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>());
    api = std::make_unique<ApiService>(session, QUrl(baseUrl));
    ApiService *const rest = api.get();
    service = std::make_unique<SignalRService>([rest] { return rest->refreshToken(); }, session);
    // The path is appended as it stands, so baseUrl must end with a slash.
    service->hubUrl = QUrl(QString(baseUrl + u"hubs/chat"_s));
    service->startRetryDelayMs = 50;
    // Each call hands out the same shared policy, so a test can read from the client which delays
    // were answered.
    service->retryPolicyFactory = [this] { return policy; };
    service->configureConnection = [](hub::HubConnection &connection) {
        connection.handshakeTimeoutMs = 300;
        connection.keepAliveIntervalMs = 100;
        connection.serverTimeoutMs = 1000;
        connection.closeTimeoutMs = 300;
    };
}

HubClient::~HubClient()
{
    // The service's refresher uses the REST client: it goes first.
    service.reset();
    api.reset();
}

bool HubClient::signIn(const QString &username)
{
    AuthService auth(*api);
    // Runs the event loop until the login ends. The password must be the one startDevServer()
    // gives its users.
    return QCoro::waitFor(auth.login(username, u"secret-pw"_s)).first;
}

std::unique_ptr<devserver::DevServer> startDevServer(quint16 port, const QString &dataDir)
{
    devserver::DevServerOptions options;
    options.port = port;
    options.dataDir = dataDir;
    options.testHooks = true;
    options.passwordIterations = 1000;
    options.hub.keepAliveMs = 100; // the client's 1 s time-out hears from us often
    options.hub.clientTimeoutMs = 3000;
    options.hub.handshakeTimeoutMs = 3000;
    auto server = std::make_unique<devserver::DevServer>(options);
    QString error;
    // A port of 0 means failure, and the caller gets null.
    if (server->start(&error) == 0) {
        qWarning("devserver did not start: %s", qPrintable(error));
        return nullptr;
    }
    for (const auto &[name, display] : {std::pair {u"alice"_s, u"Alice Nguyễn"_s},
             std::pair {u"bob"_s, u"Bob Trần"_s}, std::pair {u"carol"_s, u"Carol Lê"_s}})
        server->createUser(name, u"secret-pw"_s, display);
    return server;
}

QString expiredToken(const QString &username)
{
    const QByteArray payload = QByteArray(R"({"sub":"1","username":")") + username.toUtf8() + R"(","exp":)" +
        QByteArray::number(QDateTime::currentSecsSinceEpoch() - 3600) + "}";
    // JWT parts use the URL alphabet of Base64 without "=" padding.
    const auto encode = [](const QByteArray &part) {
        return part.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(
        QByteArray(encode(R"({"alg":"HS256","typ":"JWT"})") + '.' + encode(payload) + ".c2lnbmF0dXJl"));
}

namespace {

// A Qt message handler is a plain function and can hold no state, so both values are global and
// only one counter may live at a time.
QtMessageHandler previousHandler = nullptr;
int startErrors = 0;

void countStartErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(u"Start error"_s)) {
        // A counted warning stops here and does not reach the previous handler.
        ++startErrors;
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

StartErrorCounter::StartErrorCounter()
{
    startErrors = 0;
    previousHandler = qInstallMessageHandler(countStartErrors);
}

StartErrorCounter::~StartErrorCounter()
{
    qInstallMessageHandler(previousHandler);
}

int StartErrorCounter::count() const
{
    return startErrors;
}
