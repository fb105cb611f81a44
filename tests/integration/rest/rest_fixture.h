#pragma once

#include "fakes/await_task.h"
#include "fakes/memory_stores.h"
#include "services/api_service.h"
#include "session.h"
#include "support/test_http_server.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QtTest>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <memory>

// A session on in-memory stores, a programmable server on a loopback port and
// an ApiService pointed at it.
struct RestFixture
{
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    AppSession session {secure, prefs};
    TestHttpServer server;
    std::unique_ptr<ApiService> api;

    RestFixture()
    {
        if (!server.listen())
            qFatal("the test server could not listen");
        api = std::make_unique<ApiService>(session, server.baseUrl());
    }

    // Signs in with the given tokens and stores them, as after a sign-in.
    void signIn(const QString &access, const QString &refresh)
    {
        session.accessToken = access;
        session.refreshToken = refresh;
        session.userId = QStringLiteral("u1");
        session.displayName = QStringLiteral("Nguyễn Văn An");
        awaitTask(session.save());
    }
};

// A loopback port nobody listens on.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The text of a key of a JSON body, for assertions.
inline QString jsonText(const QByteArray &body, const char *key)
{
    boost::system::error_code ec;
    const auto value = boost::json::parse(std::string_view(body.constData(), size_t(body.size())), ec);
    if (ec || !value.is_object())
        return QStringLiteral("<not an object>");
    const auto *field = value.get_object().if_contains(key);
    if (!field)
        return QStringLiteral("<missing>");
    if (field->is_string())
        return QString::fromUtf8(field->get_string().data(), qsizetype(field->get_string().size()));
    return QString::fromStdString(boost::json::serialize(*field));
}
