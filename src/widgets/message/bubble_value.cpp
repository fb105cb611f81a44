/*
 * Turns a message into the immutable presentation a row reads, and places the row's parts across
 * it. Fields given in QML pass through messageOf into a MessageDto, then through of and
 * bubble_presentation::present, whose result is kept behind a shared pointer to const. The
 * position methods take widths from the caller and read only isMine from that presentation.
 */
#include "bubble_value.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Default-constructed values share this one presentation, so their accessors can dereference d
// without a null check.
const std::shared_ptr<const bubble_presentation::Presentation> &empty()
{
    static const auto none = std::make_shared<const bubble_presentation::Presentation>();
    return none;
}

} // namespace

BubbleValue::BubbleValue()
    : d(empty())
{ }

BubbleValue::BubbleValue(bubble_presentation::Presentation presentation)
    : d(std::make_shared<const bubble_presentation::Presentation>(std::move(presentation)))
{ }

BubbleValue BubbleValue::of(const MessageDto &message, bool isMine, bool isPinned)
{
    return BubbleValue(bubble_presentation::present(message, isMine, isPinned));
}

QVariantList BubbleValue::reactions() const
{
    QVariantList chips;
    chips.reserve(d->reactions.size());
    for (const bubble_presentation::ReactionChip &chip : d->reactions)
        chips.append(QVariantMap {
            {u"emoji"_s, chip.emoji}, {u"text"_s, chip.text}, {u"hasReacted"_s, chip.hasReacted}});
    return chips;
}

qreal BubbleValue::partX(qreal rowWidth, qreal width) const
{
    // In a row 400 wide, an own part 100 wide starts at 400 - 12 - 100 = 288; another person's
    // starts at 12 + 36 + 8 = 56 whatever its width.
    return d->isMine ? rowWidth - kEdge - width : kEdge + kAvatarSide + kAvatarGap;
}

qreal BubbleValue::lineX(qreal columnWidth, qreal width) const
{
    return d->isMine ? columnWidth - width : 0;
}

qreal BubbleValue::besideX(qreal columnX, qreal columnWidth, qreal width) const
{
    // With a strip 60 wide, an own column at 288 puts it at 288 - 8 - 60 = 220; another's column
    // at 56, 100 wide, puts it at 164.
    return d->isMine ? columnX - kStripGap - width : columnX + columnWidth + kStripGap;
}

MessageDto BubbleValues::messageOf(const QVariantMap &fields)
{
    MessageDto m;
    m.id = fields.value(u"id"_s).toString();
    m.senderId = fields.value(u"senderId"_s).toString();
    m.senderName = fields.value(u"senderName"_s).toString();
    m.senderAvatarUrl = fields.value(u"senderAvatarUrl"_s).toString();
    m.content = fields.value(u"content"_s).toString();
    const int type = fields.value(u"type"_s).toInt();
    // The range is checked before the cast, so an unknown number becomes a text message; a missing
    // field reads as 0.
    m.type = (type >= 0 && type < int(kMessageTypes.size())) ? MessageType(type) : MessageType::text;
    m.sentAt = fields.value(u"sentAt"_s).toDateTime();
    m.isEdited = fields.value(u"isEdited"_s).toBool();
    m.isDeleted = fields.value(u"isDeleted"_s).toBool();
    const QString imageUrl = fields.value(u"imageUrl"_s).toString();
    if (!imageUrl.isEmpty())
        m.imageUrl = imageUrl;
    // The flag alone gives an attachment without a name; a URL or content type alone gives none.
    if (fields.value(u"hasAttachment"_s).toBool() || !fields.value(u"fileName"_s).toString().isEmpty()) {
        AttachmentDto file;
        file.fileName = fields.value(u"fileName"_s).toString();
        file.contentType = fields.value(u"contentType"_s).toString();
        file.url = fields.value(u"fileUrl"_s).toString();
        // Anything but a positive number is no size; the cast is kept in range.
        const double size = fields.value(u"sizeBytes"_s).toDouble();
        // NaN fails the first test and gives 0. The 9.0e18 bound lies below the qint64 maximum of
        // about 9.22e18, so the cast cannot overflow.
        file.sizeBytes = size > 0 ? (size < 9.0e18 ? qint64(size) : std::numeric_limits<qint64>::max()) : 0;
        m.attachments.append(file);
    }
    for (const QVariant &entry : fields.value(u"reactions"_s).toList()) {
        const QVariantMap r = entry.toMap();
        m.reactions.append(
            {r.value(u"emoji"_s).toString(), r.value(u"count"_s).toInt(), r.value(u"hasReacted"_s).toBool()});
    }
    // The quoted name and content are dropped unless the id is non-empty.
    if (fields.contains(u"replyToMessageId"_s) && !fields.value(u"replyToMessageId"_s).toString().isEmpty()) {
        m.replyToMessageId = fields.value(u"replyToMessageId"_s).toString();
        m.replyToSenderName = fields.value(u"replyToSenderName"_s).toString();
        m.replyToContent = fields.value(u"replyToContent"_s).toString();
    }
    return m;
}

BubbleValue BubbleValues::make(const QVariantMap &fields) const
{
    return BubbleValue::of(
        messageOf(fields), fields.value(u"isMine"_s).toBool(), fields.value(u"isPinned"_s).toBool());
}
