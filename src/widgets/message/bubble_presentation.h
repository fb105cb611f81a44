#pragma once

#include "models/message_dto.h"
#include "utils/message_format.h"

#include <QString>

// What a message bubble draws, decided from the record and the row's flags;
// the bubble's QML only places what this says.
namespace bubble_presentation {

enum class Form {
    text, // the content (possibly empty: the bubble then holds only its time row)
    image, // the picture at imageUrl
    file, // the attachment's file row
    deleted, // the outlined placeholder
    system, // the centred badge
};

struct ReactionChip
{
    QString emoji;
    QString text; // the emoji, a space and the count
    bool hasReacted = false;
    bool operator==(const ReactionChip &) const = default;
};

// Everything a row of the message list shows and decides about its message,
// worked out once per version of the message (BubbleValue carries it to QML).
struct Presentation
{
    QString messageId;
    Form form = Form::text;
    bool isMine = false;
    // Reply, react and menu: not for a deleted or system message.
    bool hasActions = true;
    QString senderName; // as the avatar and the badge name the sender
    QString senderAvatarUrl;
    QString text; // the content (a bubble lays out only its start, shownText)
    // The links a text message's bubble draws: those wholly within the shown
    // text, ranges of `text`.
    QList<message_format::LinkSpan> links;
    QString fileName; // of the attachment, when there is one
    QString contentType;
    QString imageUrl; // the picture, when the message shows one
    QString attachmentUrl; // what a click on the file row or the picture opens
    bool showsSenderName = false; // another user's bubble or placeholder
    bool showsQuote = false;
    QString quoteSender;
    QString quoteText; // the quoted content, or "File đính kèm" when it is empty
    bool showsPin = false;
    QString timeText; // "09:05", with " · đã sửa" for an edited message
    QString sizeText; // empty when the attachment's size is not known (0 or less)
    QString systemLabel; // "Bạn" for the user's own system message, else the sender's name
    QList<ReactionChip> reactions; // in stored order; none under a system badge
    QString spokenText; // the row as a screen reader says it (see spokenText())
    QString spokenReactions; // the chips as a group, "Cảm xúc: 👍 2"

    bool operator==(const Presentation &) const = default;
};

// The most of a message's text a bubble lays out, in UTF-16 units: a longer
// text shows this much and an ellipsis (message_format::shortened), and the
// menu's copy still copies it whole. Well above what a server takes in one
// message (4,000), so that whatever a person could send shows whole, and low
// enough that the longest unbroken word lays out well within a frame.
constexpr qsizetype kShownTextLength = 10'000;
// A quote shows two lines at most.
constexpr qsizetype kShownQuoteLength = 500;

// What a bubble lays out of a text: at most kShownTextLength of it.
QString shownText(const QString &text);

// The links of a text a bubble draws: every link wholly within its shown
// start (message_format::linkSpans).
QList<message_format::LinkSpan> shownLinks(const QString &text);

// A system message is always the badge; a deleted message is the placeholder
// and keeps no marks (quote, pin, edit, attachment) even when its record still
// carries them; otherwise an image when the record has a picture address, a
// file row when it has an attachment, else the text.
Presentation present(const MessageDto &message, bool isMine, bool isPinned);

// The message as a screen reader says it, one sentence of what the bubble
// shows: the sender ("Bạn" for the user's own), whom a reply answers, the
// text, or for a picture that it is one, for a file its name and size; then
// the edit and pin marks, the reactions with their counts and the time. A
// deleted message reads as its placeholder, a system message as its badge.
QString spokenText(const MessageDto &message, bool isMine, bool isPinned);

// The reaction chips as spoken: "Cảm xúc: 👍 2, ❤️ 1"; empty without any.
QString spokenReactions(const QList<ReactionSummaryDto> &reactions);

} // namespace bubble_presentation
