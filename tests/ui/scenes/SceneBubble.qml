import QtQuick
import VeskChat

// A message bubble of a scene, its message given field by field as the
// record names them; the row's value is made from them by the app's own
// presentation rules. `actions` stands in for the list's hover strip.
MessageBubble {
    id: scene

    property string senderName
    property string senderAvatarUrl
    property string content
    property int type: 0
    property date sentAt
    property bool isEdited: false
    property bool isDeleted: false
    property string imageUrl
    property bool hasAttachment: false
    property string fileName
    property string contentType
    property string fileUrl
    property real sizeBytes: 0
    property var reactions: []
    property string replyToMessageId
    property string replyToSenderName
    property string replyToContent
    property bool isMine: false
    property bool isPinned: false
    property Component actions: null

    message: BubbleValues.make({
        senderName: scene.senderName, senderAvatarUrl: scene.senderAvatarUrl, content: scene.content,
        type: scene.type, sentAt: scene.sentAt, isEdited: scene.isEdited, isDeleted: scene.isDeleted,
        imageUrl: scene.imageUrl, hasAttachment: scene.hasAttachment, fileName: scene.fileName,
        contentType: scene.contentType, fileUrl: scene.fileUrl, sizeBytes: scene.sizeBytes,
        reactions: scene.reactions, replyToMessageId: scene.replyToMessageId,
        replyToSenderName: scene.replyToSenderName, replyToContent: scene.replyToContent,
        isMine: scene.isMine, isPinned: scene.isPinned
    })

    Loader {
        parent: scene.stripSlot
        active: scene.actions !== null
        sourceComponent: scene.actions
    }
}
