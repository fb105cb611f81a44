pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// The compact layout's details screen of a conversation, pushed from the
// chat screen: "CHI TIẾT" over the conversation's information. Its search
// row closes the screen with "search" (the chat screen then starts its
// search); leaving the group goes back to the first screen.
Page {
    id: page
    // Its title names the page for assistive tools.
    title: "Thông tin"
    objectName: "chatDetailPage"

    property string conversationId
    // Said once, as the screen is closed: "search", or empty.
    signal closedWith(string result)

    function close(result: string) {
        const view = page.StackView.view
        if (!view || view.currentItem !== page)
            return
        view.pop()
        page.closedWith(result)
    }

    background: Rectangle { color: AppTheme.windowBackground }

    header: Rectangle {
        objectName: "detailTitleBar"
        implicitHeight: 60
        color: AppTheme.windowBackground
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 12
            AppBackButton {
                objectName: "detailBackButton"
                onClicked: page.close("")
            }
            Text {
                Layout.fillWidth: true
                text: "CHI TIẾT"
                textFormat: Text.PlainText
                color: AppTheme.brandBlue
                font.family: AppTheme.titleFontFamily
                font.pixelSize: 20
                font.bold: true
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.outline }
    }

    ConversationInfoView {
        objectName: "conversationInfo"
        anchors.fill: parent
        conversationId: page.conversationId
        onSearchRequested: page.close("search")
        onLeftGroup: App.mainApp.popToFirst()
    }
}
