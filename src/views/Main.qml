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
    Component { id: homePage; HomePlaceholder {} }

    function pageFor(route) {
        return route === "/login" ? loginPage : route === "/home" ? homePage : splashPage
    }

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
            if (op === "push")
                stack.push(window.pageFor(route))
            else if (op === "replace")
                stack.replace(window.pageFor(route))
            else
                stack.replace(null, window.pageFor(route))
        }
    }

    DialogHost {}
    AppToastView {}
}
