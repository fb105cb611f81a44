pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import VeskChat

// The organisation's directory: everybody by department and division, a
// search field that narrows the list as one types, departments that
// collapse, presence on the avatars, and a tap on a person that opens the
// direct conversation with them.
Page {
    id: page
    // Receives the opened conversation's id; the home layout passes its
    // openConversation. Without it the conversation's own screen opens.
    property var openConversation: null
    // The directory, when not the application's own (scenes, benchmarks).
    property ContactsSource source: null
    // For scenes and tests.
    property alias controller: controller

    background: Rectangle { color: AppTheme.windowBackground }

    ContactsPageController {
        id: controller
        source: page.source ? page.source : App.contacts
        onlineUsers: App.onlineUsers
        currentUser: App.currentUser
        mainApp: App.mainApp
        toast: AppToast
        onConversationOpened: id => page.openConversation ? page.openConversation(id) : controller.openChatScreen(id)
    }

    header: Rectangle {
        implicitHeight: 120
        color: AppTheme.windowBackground
        Text {
            id: title
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.top: parent.top
            anchors.topMargin: 18
            text: "DANH BẠ"
            textFormat: Text.PlainText
            font.family: AppTheme.titleFontFamily
            font.pixelSize: 20
            font.bold: true
            font.letterSpacing: 0.3
            color: AppTheme.brandBlue
        }
        AppTextField {
            objectName: "contactsSearch"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: title.bottom
            anchors.topMargin: 12
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            placeholderText: "Tìm kiếm..."
            Accessible.name: "Tìm kiếm danh bạ"
            leadingIcon: "search"
            text: controller.searchText
            onTextEdited: controller.searchText = text
        }
    }

    // Made only while loading: a stopped indicator of the style fades out over a quarter
    // second, unseen here, drawing a frame of the window each time.
    Repeater {
        model: controller.body === ContactsPageController.Loading ? 1 : 0
        BusyIndicator {
            objectName: "contactsLoading"
            anchors.centerIn: parent
            running: true
        }
    }

    AppErrorView {
        objectName: "contactsError"
        anchors.fill: parent
        visible: controller.body === ContactsPageController.Failed
        message: controller.error
        onRetry: controller.retry()
    }

    Text {
        objectName: "contactsEmpty"
        anchors.centerIn: parent
        visible: controller.body === ContactsPageController.Empty
        text: "Không tìm thấy liên hệ"
        textFormat: Text.PlainText
        color: AppTheme.secondaryText
        font.pixelSize: 14
    }

    // Which row is current for the keyboard.
    ContactListKeys {
        id: keys
        objectName: "contactListKeys"
        model: controller.rows
        onContactActivated: row => controller.openContact(row)
        onDepartmentToggled: row => controller.toggleDepartment(row)
    }

    ListView {
        id: list
        objectName: "contactsList"
        Accessible.role: Accessible.List
        Accessible.name: "Danh bạ"
        anchors.fill: parent
        // Kept shown (and empty) while a search matches nobody, so the rows
        // coming back are laid out at once.
        visible: controller.body === ContactsPageController.List
            || controller.body === ContactsPageController.Empty
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: controller.rows
        ScrollBar.vertical: ScrollBar {}
        // One stop of the Tab order; ContactListKeys decides what the keys
        // make current and do, the list shows that row and gives it the
        // focus. Only while the list has the keyboard: a current row would
        // otherwise be kept in view against the wheel.
        activeFocusOnTab: true
        keyNavigationEnabled: false
        currentIndex: list.activeFocus ? keys.currentRow : -1
        Keys.onPressed: event => {
            event.accepted = keys.key(event.key, event.modifiers)
            if (event.accepted && keys.currentRow >= 0)
                list.positionViewAtIndex(keys.currentRow, ListView.Contain)
        }

        delegate: ContactRowDelegate {
            // A row clicked is where the keys go on from.
            onDepartmentToggled: row => {
                keys.setCurrentRow(row)
                controller.toggleDepartment(row)
            }
            onContactActivated: row => {
                keys.setCurrentRow(row)
                controller.openContact(row)
            }
        }
    }
}
