/*
 * Converts messages, attachments and reactions from JSON and derives changed copies of a message.
 * MessageDto::fromJson() sorts the members into one slot per key through jsonKeyIndex(), and
 * fromFields() turns the slots into a record, so a caller that has filled the slots itself gets
 * the same result. The slots only point at JSON values, which must stay alive until fromFields()
 * returns. copyWith() and asDeleted() leave the original untouched.
 */
#include "models/message_dto.h"

#include "utils/json_utils.h"

#include <array>

using namespace Qt::Literals::StringLiterals;
using namespace json_utils;

AttachmentDto AttachmentDto::fromJson(const boost::json::object &json)
{
    AttachmentDto a;
    a.id = toStr(field(json, "id"));
    a.fileName = toStr(field(json, "fileName"));
    a.contentType = toStr(field(json, "contentType"));
    a.url = toStr(field(json, "url"));
    // A size that cannot be read as an integer becomes 0 instead of failing the attachment.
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

namespace {

// Indexed by JsonKey, so the order must be that of the enumeration. A new key also needs its place
// in the switch of jsonKeyIndex(), under its length.
constexpr std::array<std::string_view, MessageDto::kJsonKeyCount> kMessageKeys {"id", "conversationId",
    "senderId", "senderName", "senderAvatarUrl", "content", "type", "sentAt", "isEdited", "isDeleted",
    "attachment", "reactions", "replyToMessageId", "replyToSenderName", "replyToContent"};

} // namespace

// "isEdited" has 8 characters: it is compared with "senderId", then with "isEdited", and gives
// slot 8. An unknown key of the same length gives -1.
int MessageDto::jsonKeyIndex(std::string_view key)
{
    // Every member of every message comes through here: the length picks at
    // most two candidates, so one comparison usually decides.
    const auto is = [key](JsonKey candidate) { return key == kMessageKeys[std::size_t(candidate)]; };
    const auto pick = [&is](JsonKey candidate) { return is(candidate) ? int(candidate) : -1; };
    switch (key.size()) {
    case 2:
        return pick(JsonKey::id);
    case 4:
        return pick(JsonKey::type);
    case 6:
        return pick(JsonKey::sentAt);
    case 7:
        return pick(JsonKey::content);
    case 8:
        return is(JsonKey::senderId) ? int(JsonKey::senderId) : pick(JsonKey::isEdited);
    case 9:
        return is(JsonKey::isDeleted) ? int(JsonKey::isDeleted) : pick(JsonKey::reactions);
    case 10:
        return is(JsonKey::senderName) ? int(JsonKey::senderName) : pick(JsonKey::attachment);
    case 14:
        return is(JsonKey::conversationId) ? int(JsonKey::conversationId) : pick(JsonKey::replyToContent);
    case 15:
        return pick(JsonKey::senderAvatarUrl);
    case 16:
        return pick(JsonKey::replyToMessageId);
    case 17:
        return pick(JsonKey::replyToSenderName);
    default:
        return -1;
    }
}

MessageDto MessageDto::fromJson(const boost::json::object &json)
{
    // One pass over the members instead of a lookup per field. An object
    // holds each key once (the parser keeps the last of duplicates).
    std::array<const boost::json::value *, kJsonKeyCount> fields {};
    for (const boost::json::key_value_pair &member : json) {
        // Members without a slot are skipped, so additional ones do no harm; slots that stay null
        // stand for missing members.
        const int slot = jsonKeyIndex(member.key());
        if (slot >= 0)
            fields[std::size_t(slot)] = &member.value();
    }
    return fromFields(fields);
}

MessageDto MessageDto::fromFields(std::span<const boost::json::value *const, kJsonKeyCount> fields)
{
    const auto at = [&fields](JsonKey key) { return fields[std::size_t(key)]; };
    MessageDto m;
    m.id = toStr(at(JsonKey::id));
    m.conversationId = toStr(at(JsonKey::conversationId));
    m.senderId = toStr(at(JsonKey::senderId));
    m.senderName = toStr(at(JsonKey::senderName));
    m.senderAvatarUrl = toStr(at(JsonKey::senderAvatarUrl));
    m.content = toStr(at(JsonKey::content));
    m.type = toEnum(at(JsonKey::type), kMessageTypes, MessageType::text);
    // Both parts of the time are set together. Without a usable time the message counts as sent
    // now, and the extra microseconds stay 0.
    if (const auto sent = toPreciseDate(at(JsonKey::sentAt))) {
        m.sentAt = sent->dateTime;
        m.sentAtExtraMicros = sent->extraMicros;
    } else {
        m.sentAt = QDateTime::currentDateTime();
    }
    m.isEdited = toFlag(at(JsonKey::isEdited));
    m.isDeleted = toFlag(at(JsonKey::isDeleted));

    // Anything but an object under "attachment" means no attachment.
    const boost::json::value *attachment = at(JsonKey::attachment);
    if (attachment && attachment->is_object())
        m.attachments.append(AttachmentDto::fromJson(attachment->get_object()));

    // Unlike a bad attachment, which is ignored, a bad reaction list ends the conversion with an
    // error.
    m.reactions = listOf<ReactionSummaryDto>(at(JsonKey::reactions), "reactions");
    m.replyToMessageId = toOptionalStr(at(JsonKey::replyToMessageId));
    m.replyToSenderName = toStr(at(JsonKey::replyToSenderName));
    m.replyToContent = toStr(at(JsonKey::replyToContent));

    if (!m.attachments.isEmpty()) {
        const AttachmentDto &first = m.attachments.first();
        // A message of type file with content type "image/png" gets a picture too. The comparison
        // is case-sensitive, so "IMAGE/PNG" counts only when the type is image.
        if (m.type == MessageType::image || first.contentType.startsWith(u"image/"_s))
            m.imageUrl = first.url;
    }
    return m;
}

std::optional<AttachmentDto> MessageDto::attachment() const
{
    // first() must not be called on an empty list.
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

// An absent change keeps the old value, while a present but empty list clears the reactions.
// replyToContent can be set to empty text this way, but not back to absent.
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
    // Starts from an empty record rather than a copy, so whatever is not listed below is dropped.
    // A new field that should survive deletion has to be added here.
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
