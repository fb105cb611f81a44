import QtQuick
import VeskChat

// A message of the compact chat that can be swiped sideways to answer it:
// the user's own messages move left, the others' move right. Past a few
// units a reply hint grows behind the bubble; a swipe of 60 units replies
// when let go. The swipe itself is SwipeReply's.
Item {
    id: root

    // The bubble (a MessageBubble); it is shifted by the swipe.
    default property alias content: holder.data
    property bool isMine: false
    // Off, the bubble stays put; unlike `enabled`, it leaves the bubble's own
    // controls working.
    property bool swipeEnabled: true
    readonly property alias swipe: swipe
    signal replyRequested()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    SwipeReply {
        id: swipe
        isMine: root.isMine
        onReplyRequested: root.replyRequested()
    }

    // The hint: a pale accent circle holding the reply icon.
    Rectangle {
        objectName: "replyHint"
        visible: swipe.hintShown
        width: 32
        height: 32
        radius: 16
        anchors.verticalCenter: parent.verticalCenter
        x: root.isMine ? root.width - 16 - width : 16
        color: Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.16)
        opacity: swipe.progress
        scale: 0.6 + 0.4 * swipe.progress
        AppIcon {
            anchors.centerIn: parent
            name: "reply"
            size: 20
            color: AppTheme.brandBlue
            opacity: swipe.progress
        }
    }

    Item {
        id: holder
        x: swipe.offset
        width: root.width
        height: root.height
    }

    DragHandler {
        id: drag
        enabled: root.enabled && root.swipeEnabled
        target: null
        yAxis.enabled: false
        property real last: 0
        onActiveChanged: {
            if (active) {
                last = 0
            } else {
                swipe.release()
            }
        }
        onActiveTranslationChanged: {
            if (!active)
                return
            swipe.dragBy(activeTranslation.x - last)
            last = activeTranslation.x
        }
    }
}
