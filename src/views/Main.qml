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

    // The one table from route to screen. A route without a screen yet
    // (the chat) is not shown.
    readonly property var pages: ({
        [MainApp.Route.Splash]: splashPage,
        [MainApp.Route.Login]: loginPage,
        [MainApp.Route.Home]: homePage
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
            const page = window.pages[route]
            if (!page)
                return
            if (op === MainApp.Navigation.Push)
                stack.push(page)
            else if (op === MainApp.Navigation.Replace)
                stack.replace(page)
            else
                stack.replace(null, page)
        }
    }

    DialogHost {}
    AppToastView {}
}
