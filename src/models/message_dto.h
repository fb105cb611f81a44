#pragma once

#include "models/wire_enums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <boost/json/object.hpp>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// Records are values: once built they are not changed, a change is a new value
// (copyWith, asDeleted). Fields are plain members so that lists of records can
// be copied, sorted and compared freely.

// An uploaded file.
struct AttachmentDto
{
    QString id;
    QString fileName;
    QString contentType; // a MIME type such as "image/png"
    QString url; // address of the stored file
    qint64 sizeBytes = 0;

    static AttachmentDto fromJson(const boost::json::object &json);
    // "id", "fileName", "contentType", "url", "sizeBytes" in this order; the
    // object the hub receives after an upload.
    boost::json::object toJson() const;

    bool operator==(const AttachmentDto &) const = default;
};

// One emoji's tally on a message.
struct ReactionSummaryDto
{
    QString emoji;
    int count = 0;
    bool hasReacted = false; // the current user is among the reactors

    static ReactionSummaryDto fromJson(const boost::json::object &json);

    bool operator==(const ReactionSummaryDto &) const = default;
};

// The longest text a message may have, in UTF-16 units: what the server
// takes. The composer holds no more, and no longer draft is kept.
constexpr qsizetype kMaxMessageLength = 4000;

// A chat message.
struct MessageDto
{
    QString id;
    QString conversationId;
    QString senderId;
    QString senderName;
    QString senderAvatarUrl;
    QString content;
    MessageType type = MessageType::text;
    QDateTime sentAt; // local time; the conversion time when the server sent none
    // Microseconds beyond sentAt's millisecond (0..999). QDateTime stops at
    // milliseconds, and the history cursor must send the server's instant back
    // exactly, or a message sharing the oldest one's millisecond is skipped.
    int sentAtExtraMicros = 0;
    bool isEdited = false;
    bool isDeleted = false;
    // The attachment's url when the message shows a picture: an attachment is
    // present and the type is image or its content type starts with "image/".
    std::optional<QString> imageUrl;
    QList<AttachmentDto> attachments; // empty or one element
    QList<ReactionSummaryDto> reactions;
    std::optional<QString> replyToMessageId;
    std::optional<QString> replyToSenderName; // empty text after conversion, absent in a tombstone
    std::optional<QString> replyToContent; // likewise

    // Throws JsonConversionError when "reactions" is not an array of objects.
    static MessageDto fromJson(const boost::json::object &json);

    // The members a message is read from, each with its slot: the hub reads
    // busy events member by member into slots instead of building an object
    // for each (see fromFields).
    enum class JsonKey {
        id,
        conversationId,
        senderId,
        senderName,
        senderAvatarUrl,
        content,
        type,
        sentAt,
        isEdited,
        isDeleted,
        attachment,
        reactions,
        replyToMessageId,
        replyToSenderName,
        replyToContent,
    };
    static constexpr std::size_t kJsonKeyCount = std::size_t(JsonKey::replyToContent) + 1;
    // The slot of a member key (exact case), -1 for members a message does not read.
    static int jsonKeyIndex(std::string_view key);
    // fromJson over members already sorted into slots (nullptr when missing):
    // the same rules and the same errors, whichever way the members were read.
    static MessageDto fromFields(std::span<const boost::json::value *const, kJsonKeyCount> fields);

    // The first attachment, if any.
    std::optional<AttachmentDto> attachment() const;

    // One line for lists and notifications: "<senderName> <content>" for a
    // system message, the content otherwise.
    QString preview() const;

    struct Changes
    {
        std::optional<QList<ReactionSummaryDto>> reactions = std::nullopt;
        std::optional<QString> replyToContent = std::nullopt;
    };
    // A copy with only the given fields replaced (imageUrl included, nothing is
    // derived again): message.copyWith({.reactions = updated}).
    MessageDto copyWith(const Changes &changes) const;

    // The tombstone of a message deleted for everyone: identity, sender, type
    // and time stay; content becomes the deleted notice; no attachment,
    // reactions, picture or reply.
    MessageDto asDeleted() const;

    bool operator==(const MessageDto &) const = default;
};

// Shown in place of a message deleted for everyone.
inline const QString kDeletedMessageText = QStringLiteral("Tin nhắn đã bị xoá");
