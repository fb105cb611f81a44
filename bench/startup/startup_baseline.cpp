// The floor for vesk-chat's first frame: the barest Qt Quick Controls program
// with a login-sized form (logo, title, two fields and a button in a
// 1280x800 window), started and timed exactly as startup_bench times
// vesk-chat. It reports the swap of its first frame on stderr in the same
// line format ("vesk-startup first-frame <microseconds>") and quits.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <chrono>
#include <cstdio>

namespace {

long long nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

const char *kForm = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    title: "Đăng nhập"
    ColumnLayout {
        anchors.centerIn: parent
        width: 400
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 160
            Layout.preferredHeight: 64
            radius: 12
            color: "#1B72E8"
        }
        Label { text: "Đăng nhập"; font.pixelSize: 22; font.bold: true; Layout.alignment: Qt.AlignHCenter }
        TextField { placeholderText: "Tên đăng nhập"; Layout.fillWidth: true }
        TextField { placeholderText: "Mật khẩu"; echoMode: TextInput.Password; Layout.fillWidth: true }
        Button { text: "Đăng nhập"; Layout.fillWidth: true }
    }
}
)";

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // The application's controls style, so that both load the same controls.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.loadData(kForm);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    // Taken where the frame is swapped, as the application's probe does.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window] {
            const long long at = nowMicros();
            QMetaObject::invokeMethod(window, [at] {
                static bool reported = false;
                if (reported)
                    return;
                reported = true;
                std::fprintf(stderr, "vesk-startup first-frame %lld\n", at);
                std::fflush(stderr);
                QCoreApplication::exit(0);
            });
        },
        Qt::DirectConnection);
    return app.exec();
}
