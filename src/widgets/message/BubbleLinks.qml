pragma ComponentBehavior: Bound

import QtQuick
import VeskChat

// The links of a bubble's text, over the card that draws them: the pointing
// hand and the address as a tooltip while the pointer is over one (which
// the card underlines), and a click that asks for it to be opened. Made
// only for a message whose text holds a link.
Item {
    id: links
    required property MessageCard card
    // Told of the link clicked (linkTapped).
    required property MessageBubbleBody body
    function open(url: string) { links.body.linkTapped(url) }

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
    // A node for each link, where it starts, for assistive tools: a link
    // named by its address. No Tab stop of its own: the focused message's
    // menu offers its links to the keyboard.
    Repeater {
        model: links.card.linkRects
        Item {
            required property rect modelData
            required property int index
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            Accessible.role: Accessible.Link
            Accessible.name: links.card.linkUrl(index)
            Accessible.focusable: false
            Accessible.onPressAction: links.open(links.card.linkUrl(index))
        }
    }
    AppToolTip {
        visible: links.card.hoveredLink >= 0
        text: links.card.linkUrl(links.card.hoveredLink)
    }
}
