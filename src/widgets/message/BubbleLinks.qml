import QtQuick
import VeskChat

// The links of a bubble's text, over the card that draws them: the pointing
// hand and the address as a tooltip while the pointer is over one (which
// the card underlines), and a click that asks for it to be opened. Made
// only for a message whose text holds a link.
Item {
    id: links
    required property MessageCard card
    // Called with the address of the link clicked.
    required property var open

    HoverHandler {
        id: hover
        cursorShape: links.card.hoveredLink >= 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    Binding {
        target: links.card
        property: "hoveredLink"
        value: hover.hovered ? links.card.linkAt(hover.point.position.x, hover.point.position.y) : -1
    }
    TapHandler {
        id: tap
        onTapped: {
            const url = links.card.linkUrl(links.card.linkAt(tap.point.position.x, tap.point.position.y))
            if (url !== "")
                links.open(url)
        }
    }
    AppToolTip {
        visible: links.card.hoveredLink >= 0
        text: links.card.linkUrl(links.card.hoveredLink)
    }
}
