#pragma once

#include "dev_server.h"
#include "fakes/memory_stores.h"
#include "hub_test_support.h"
#include "services/api_service.h"
#include "services/signalr_service.h"
#include "session.h"

#include <QtMessageHandler>
#include <memory>

// One signed-in client: its own session, REST client and hub service, wired
// as the application wires them, with every delay shortened.
struct HubClient
{
    explicit HubClient(const QString &baseUrl);
    ~HubClient();

    // Signs in over REST; false when the server refused.
    bool signIn(const QString &username);

    AppSession session;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<SignalRService> service;
    std::shared_ptr<ScaledForeverPolicy> policy = std::make_shared<ScaledForeverPolicy>(1000);
};

// The reference server on a free loopback port, with its fault hooks and hub
// time limits short enough for tests. With a data directory it keeps its
// store there, so that a server started again on it knows the same users,
// conversations and refresh tokens (but signs with a new key).
std::unique_ptr<devserver::DevServer> startDevServer(quint16 port = 0, const QString &dataDir = {});

// A token that looks like the server's but whose "exp" has passed; the server
// would refuse it.
QString expiredToken(const QString &username);

// Counts the "Start error" warnings while it lives; other messages pass on.
class StartErrorCounter
{
public:
    StartErrorCounter();
    ~StartErrorCounter();
    int count() const;
};
