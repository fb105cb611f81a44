#pragma once

// The client side most benchmarks start from: the demo account signed in
// against a reference server, its conversation list loaded, and the real home
// page (DesktopHomePage) in an offscreen 1280x800 window.

#include "app_context.h"
#include "bench_support.h"
#include "fakes/memory_stores.h"
#include "services/signalr_service.h"
#include "session.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/login_vm.h"
#include "views/home/desktop_home_controller.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

namespace bench {

// Signs in as demo, waits for the hub and (unless a pane is to load it while
// measured) the conversation list, and hands the context to QML. Null (with a
// message) when any of it fails.
enum class ConversationList { Loaded, LeftToThePane };
inline std::unique_ptr<AppContext> signInAsDemo(
    AppSession &session, const QString &baseUrl, ConversationList list = ConversationList::Loaded)
{
    session.attachStores(std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>());
    auto context = std::make_unique<AppContext>(session, QUrl(baseUrl));
    LoginVM &login = *context->login();
    login.setUsername(QStringLiteral("demo"));
    login.setPassword(QStringLiteral("Demo@123"));
    if (!QCoro::waitFor(login.login()) || !waitFor([&] { return context->hub().isConnected(); }, 10000)) {
        std::fprintf(stderr, "could not sign in as demo\n");
        return nullptr;
    }
    if (list == ConversationList::Loaded)
        QCoro::waitFor(context->conversations()->loadConversations());
    AppContext::exposeToQml(context.get());
    return context;
}

struct HomePage
{
    std::unique_ptr<QQuickWindow> view;
    DesktopHomeController *controller = nullptr;
};

// The home page in a window of its own, shown; an empty view (with a
// message) when it cannot be made.
inline HomePage showHomePage(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport VeskChat\n"
                      "Window { width: 1280; height: 800; property alias home: home\n"
                      "    DesktopHomePage { id: home; anchors.fill: parent } }\n",
        QUrl(QStringLiteral("file:///bench_home.qml")));
    HomePage page;
    page.view.reset(qobject_cast<QQuickWindow *>(component.create()));
    if (!page.view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return page;
    }
    page.view->show();
    auto *home = qvariant_cast<QQuickItem *>(page.view->property("home"));
    page.controller = home ? qvariant_cast<DesktopHomeController *>(home->property("controller")) : nullptr;
    if (!page.controller) {
        std::fprintf(stderr, "the home page has no controller\n");
        page.view.reset();
    }
    return page;
}

} // namespace bench
