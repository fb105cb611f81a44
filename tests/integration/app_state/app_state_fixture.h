#pragma once

#include "app_context.h"
#include "dev_server.h"
#include "fakes/await_task.h"
#include "fakes/memory_stores.h"
#include "hub_devserver_fixture.h"
#include "services/auth_service.h"
#include "services/hub/hub_connection.h"
#include "services/hub/retry_policy.h"
#include "services/signalr_service.h"
#include "session.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/login_vm.h"

#include <QtTest>
#include <memory>

// Reconnects after a delay the test chooses, so it can act while a client is
// away.
class AdjustableRetryPolicy : public hub::RetryPolicy
{
public:
    int delayMs = 0;
    std::optional<int> nextRetryDelayInMilliseconds(const hub::RetryContext &) override { return delayMs; }
};

// One signed-in user of the application: a context of its own on in-memory
// stores, with the hub's delays shortened.
struct AppClient
{
    AppSession session;
    std::unique_ptr<AppContext> app;
    std::shared_ptr<AdjustableRetryPolicy> policy = std::make_shared<AdjustableRetryPolicy>();

    explicit AppClient(const QString &baseUrl)
    {
        using namespace Qt::Literals::StringLiterals;
        session.attachStores(std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>());
        app = std::make_unique<AppContext>(session, QUrl(baseUrl));
        SignalRService &hub = app->hub();
        hub.startRetryDelayMs = 50;
        hub.retryPolicyFactory = [this] { return policy; };
        hub.configureConnection = [](hub::HubConnection &connection) {
            connection.handshakeTimeoutMs = 1000;
            connection.keepAliveIntervalMs = 100;
            connection.serverTimeoutMs = 2000;
            connection.closeTimeoutMs = 300;
        };
    }

    ~AppClient()
    {
        QCoro::waitFor(app->hub().disconnect());
        app.reset();
    }

    // Signs in, connects the hub and loads the conversation list, as the
    // application does after the login screen.
    bool signIn(const QString &username)
    {
        using namespace Qt::Literals::StringLiterals;
        LoginVM &login = *app->login();
        login.setUsername(username);
        login.setPassword(u"secret-pw"_s);
        // Signs in and connects the hub.
        if (!QCoro::waitFor(login.login()))
            return false;
        if (!QTest::qWaitFor([this] { return app->hub().isConnected(); }, 5000))
            return false;
        awaitTask(app->conversations()->loadConversations());
        return true;
    }

    ConversationListVM &list() const { return *app->conversations(); }
    SignalRService &hub() const { return app->hub(); }
    QString userId() const { return session.userId; }
};
