#include "models/message_dto.h"

#include "utils/json_utils.h"

using namespace Qt::Literals::StringLiterals;
using namespace json_utils;

AttachmentDto AttachmentDto::fromJson(const boost::json::object &json)
{
    AttachmentDto a;
    a.id = toStr(field(json, "id"));
    a.fileName = toStr(field(json, "fileName"));
    a.contentType = toStr(field(json, "contentType"));
    a.url = toStr(field(json, "url"));
    a.sizeBytes = toInt(field(json, "sizeBytes")).value_or(0);
    return a;
}

boost::json::object AttachmentDto::toJson() const
{
    boost::json::object json;
    json.reserve(5);
    json["id"] = id.toStdString();
    json["fileName"] = fileName.toStdString();
    json["contentType"] = contentType.toStdString();
    json["url"] = url.toStdString();
    json["sizeBytes"] = std::int64_t(sizeBytes);
    return json;
}

ReactionSummaryDto ReactionSummaryDto::fromJson(const boost::json::object &json)
{
    ReactionSummaryDto r;
    r.emoji = toStr(field(json, "emoji"));
    r.count = toIntOr(field(json, "count"), 0);
    r.hasReacted = toFlag(field(json, "hasReacted"));
    return r;
}

MessageDto MessageDto::fromJson(const boost::json::object &json)
{
    MessageDto m;
    m.id = toStr(field(json, "id"));
    m.conversationId = toStr(field(json, "conversationId"));
    m.senderId = toStr(field(json, "senderId"));
    m.senderName = toStr(field(json, "senderName"));
    m.senderAvatarUrl = toStr(field(json, "senderAvatarUrl"));
    m.content = toStr(field(json, "content"));
    m.type = toEnum(field(json, "type"), kMessageTypes, MessageType::text);
    if (const auto sent = toPreciseDate(field(json, "sentAt"))) {
        m.sentAt = sent->dateTime;
        m.sentAtExtraMicros = sent->extraMicros;
    } else {
        m.sentAt = QDateTime::currentDateTime();
    }
    m.isEdited = toFlag(field(json, "isEdited"));
    m.isDeleted = toFlag(field(json, "isDeleted"));

    // Anything but an object under "attachment" means no attachment.
    const boost::json::value *attachment = field(json, "attachment");
    if (attachment && attachment->is_object())
        m.attachments.append(AttachmentDto::fromJson(attachment->get_object()));

    m.reactions = listOf<ReactionSummaryDto>(field(json, "reactions"), "reactions");
    m.replyToMessageId = toOptionalStr(field(json, "replyToMessageId"));
    m.replyToSenderName = toStr(field(json, "replyToSenderName"));
    m.replyToContent = toStr(field(json, "replyToContent"));

    if (!m.attachments.isEmpty()) {
        const AttachmentDto &first = m.attachments.first();
        if (m.type == MessageType::image || first.contentType.startsWith(u"image/"_s))
            m.imageUrl = first.url;
    }
    return m;
}

std::optional<AttachmentDto> MessageDto::attachment() const
{
    if (attachments.isEmpty())
        return std::nullopt;
    return attachments.first();
}

QString MessageDto::preview() const
{
    if (type == MessageType::system)
        return senderName + u' ' + content;
    return content;
}

MessageDto MessageDto::copyWith(const Changes &changes) const
{
    MessageDto copy = *this;
    if (changes.reactions)
        copy.reactions = *changes.reactions;
    if (changes.replyToContent)
        copy.replyToContent = *changes.replyToContent;
    return copy;
}

MessageDto MessageDto::asDeleted() const
{
    MessageDto tombstone;
    tombstone.id = id;
    tombstone.conversationId = conversationId;
    tombstone.senderId = senderId;
    tombstone.senderName = senderName;
    tombstone.senderAvatarUrl = senderAvatarUrl;
    tombstone.type = type;
    tombstone.sentAt = sentAt;
    tombstone.sentAtExtraMicros = sentAtExtraMicros;
    tombstone.content = kDeletedMessageText;
    tombstone.isEdited = false;
    tombstone.isDeleted = true;
    return tombstone;
}
