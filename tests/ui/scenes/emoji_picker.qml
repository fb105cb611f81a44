import QtQuick
import QtQuick.Controls
import VeskChat

// Two composers with their emoji pickers open: the recent tab with emoji
// chosen before, and the people tab with a skin tone chosen.
Rectangle {
    color: AppTheme.windowBackground

    component Composer: Rectangle {
        property alias field: area
        property alias button: emojiButton
        width: 420
        height: 52
        radius: 12
        color: AppTheme.surface
        border.color: AppTheme.outline
        TextArea {
            id: area
            anchors.left: parent.left
            anchors.right: emojiButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Chào cả nhà "
            background: null
        }
        EmojiPickerButton {
            id: emojiButton
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            textField: area
        }
    }

    Composer { id: left; x: 40; y: 560 }
    Composer { id: right; x: 540; y: 560 }

    Timer {
        interval: 100
        running: true
        onTriggered: {
            const chosen = ["🎉", "👍🏻", "😂", "❤️", "🙏", "😊", "🔥", "👋🏽", "🇻🇳", "☕", "😮", "😢"]
            for (let i = chosen.length - 1; i >= 0; --i)
                App.emojiRecents.record(chosen[i])
            left.button.toggle()
            right.button.toggle()
            right.button.pickerModel.category = 2
            right.button.pickerModel.skinTone = 2
        }
    }
}
