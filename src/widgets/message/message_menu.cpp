/*
 * Builds the menu by appending entries in display order. Ownership, plain text and lock state are
 * worked out first, and each entry depends on some of them, apart from forward. The result rests
 * on the two arguments alone, so a menu that must follow a later pin or lock has to ask again.
 */
#include "message_menu.h"

#include "bubble_presentation.h"

using namespace Qt::Literals::StringLiterals;

namespace message_menu {

QList<Item> itemsFor(const MessageDto &message, const Context &context)
{
    QList<Item> items;
    if (message.isDeleted || message.type == MessageType::system)
        return items;
    // Without the empty check, a message with an empty senderId would count as own while nobody is
    // signed in, and would offer edit and delete.
    const bool own = !context.currentUserId.isEmpty() && message.senderId == context.currentUserId;
    // A caption beside an attachment does not count: such a message gets no copy, link or edit
    // entry.
    const bool plainText = message.attachments.isEmpty() && !message.content.isEmpty();
    const bool unlocked = !context.isLocked;

    if (unlocked)
        items.append({Action::reply, u"reply"_s, u"Trả lời"_s, u"reply"_s, false});
    if (plainText)
        items.append({Action::copy, u"copy"_s, u"Sao chép"_s, u"content_copy"_s, false});
    if (plainText) {
        // The links the bubble draws, so that the keyboard reaches what the
        // pointer can click.
        const QList<message_format::LinkSpan> links = bubble_presentation::shownLinks(message.content);
        // With 12 links, entries "link:0" to "link:9" are made and the last two links get none.
        const qsizetype count = std::min<qsizetype>(links.size(), kMaxLinkItems);
        for (qsizetype i = 0; i < count; ++i) {
            const QString &url = links.at(i).url;
            const QString label = links.size() == 1
                ? u"Mở liên kết"_s
                : u"Mở liên kết: "_s + message_format::shortened(url, kLinkLabelLength);
            items.append({Action::openLink, u"link:"_s + QString::number(i), label, u"link"_s, false, url});
        }
    }
    items.append({Action::forward, u"forward"_s, u"Chuyển tiếp"_s, u"forward"_s, false});
    if (unlocked) {
        // The bundled icon font has the outlined style only, so pin and unpin
        // share its pin; the label tells them apart.
        if (context.isPinned)
            items.append({Action::togglePin, u"unpin"_s, u"Bỏ ghim"_s, u"push_pin"_s, false});
        else
            items.append({Action::togglePin, u"pin"_s, u"Ghim"_s, u"push_pin"_s, false});
    }
    if (own && unlocked && plainText)
        items.append({Action::edit, u"edit"_s, u"Sửa"_s, u"edit"_s, false});
    if (own && unlocked)
        items.append({Action::remove, u"delete"_s, u"Xoá"_s, u"delete"_s, true});
    return items;
}

} // namespace message_menu
