import QtQuick
import VeskChat

// The quoted message at the top of a reply's bubble.
Item {
    id: quoteBox
    property MessageBubbleBody body
    width: quote.width
    height: quote.height + 6
    QuotedReply {
        id: quote
        width: implicitWidth
        height: implicitHeight
        maximumWidth: quoteBox.body.inner - 2 * quoteBox.body.inset
        senderName: quoteBox.body.presenter.quoteSender
        text: quoteBox.body.presenter.quoteText
    }
}
