import QtQuick
import QtQuick.Controls
import VeskChat

ApplicationWindow {
    id: window
    // Size, position, title and visibility are set by the desktop window
    // integration once the saved bounds are known.
    visible: false
    color: AppTheme.windowBackground
    font.family: AppTheme.fontFamily

    Component { id: splashPage; SplashPage {} }
    Component { id: loginPage; LoginPage {} }
    Component { id: homePage; DesktopHomePage {} }
    Component { id: compactHomePage; CompactHomePage {} }
    Component { id: chatPage; ChatPage {} }

    // The one table from route to screen. The compact layout has a home of
    // its own; "/chat" shows its chat screen, for the conversation the
    // route's arguments name.
    readonly property var pages: ({
        [MainApp.Route.Splash]: splashPage,
        [MainApp.Route.Login]: loginPage,
        [MainApp.Route.Home]: App.mainApp.useDesktopLayout ? homePage : compactHomePage,
        [MainApp.Route.Chat]: chatPage
    })

    StackView {
        id: stack
        objectName: "navigator"
        anchors.fill: parent
        initialItem: splashPage

        // New screens fade in while sliding from 4% of their width.
        readonly property int duration: AppTheme.pageTransitionMs
        pushEnter: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: stack.duration; easing.type: Easing.OutCubic }
                NumberAnimation { property: "x"; from: stack.width * 0.04; to: 0; duration: stack.duration; easing.type: Easing.OutCubic }
            }
        }
        pushExit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: stack.duration } }
        replaceEnter: pushEnter
        replaceExit: pushExit
        popEnter: pushEnter
        popExit: pushExit
    }

    Connections {
        target: App.mainApp
        function onNavigated(op, route) {
            // Back, from the screen on top.
            if (op === MainApp.Navigation.Pop) {
                stack.pop()
                return
            }
            if (op === MainApp.Navigation.PopToFirst) {
                stack.pop(null)
                return
            }
            const page = window.pages[route]
            if (!page)
                return
            if (op === MainApp.Navigation.Push)
                stack.push(page, route === MainApp.Route.Chat ? { routeArguments: App.mainApp.currentArguments } : {})
            else if (op === MainApp.Navigation.Replace)
                stack.replace(page)
            else
                stack.replace(null, page)
        }
    }

    DialogHost {}
    AppToastView {}
}
