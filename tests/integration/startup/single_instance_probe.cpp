// Stands in for a first instance of the application: claims the key through
// the real start-up code and reports on stdout what later launches send it.
#include "desktop_launch.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

namespace {
void say(const QByteArray &line)
{
    std::fputs(QByteArray(line + '\n').constData(), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    DesktopLaunch launch;
    const auto role = QCoro::waitFor(launch.init(app.arguments().mid(1), nullptr));
    if (role != SingleInstance::Role::Primary) {
        say("not-primary");
        return 3;
    }
    QObject::connect(
        launch.singleInstance(), &SingleInstance::secondInstanceStarted, &app, [](const QStringList &args) {
            say("args:" + QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact));
        });
    QObject::connect(&launch, &DesktopLaunch::openConversationRequested, &app,
        [&launch] { say("open:" + launch.pendingConversationId.value_or(QString()).toUtf8()); });
    QObject::connect(&launch, &DesktopLaunch::activationRequested, &app, [] { say("activate"); });
    say("ready");
    return app.exec();
}
