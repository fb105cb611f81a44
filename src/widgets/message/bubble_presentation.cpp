/*
 * Turns a message record and two flags into the values a bubble draws and the sentence a screen
 * reader says. formOf() picks the form first, and present() then fills only the fields that form
 * uses, leaving the others at their defaults. spokenFrom() builds its sentence partly from those
 * filled fields, so present() calls it last on every path. spokenText() runs the same path and
 * keeps only the sentence.
 */
#include "bubble_presentation.h"

#include "utils/message_format.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace bubble_presentation {

namespace {

// The order of the tests is the priority: a deleted system message stays a badge, and a message
// with both a picture address and attachments is an image.
Form formOf(const MessageDto &message)
{
    if (message.type == MessageType::system)
        return Form::system;
    if (message.isDeleted)
        return Form::deleted;
    // An address that is present but empty counts as no picture.
    if (message.imageUrl && !message.imageUrl->isEmpty())
        return Form::image;
    if (!message.attachments.isEmpty())
        return Form::file;
    return Form::text;
}

QList<ReactionChip> chipsOf(const MessageDto &message)
{
    QList<ReactionChip> chips;
    chips.reserve(message.reactions.size());
    for (const ReactionSummaryDto &r : message.reactions)
        chips.append({r.emoji, r.emoji + u' ' + QString::number(r.count), r.hasReacted});
    return chips;
}

} // namespace

QString shownText(const QString &text)
{
    return message_format::shortened(text, kShownTextLength);
}

QList<message_format::LinkSpan> shownLinks(const QString &text)
{
    // Links are sought in the whole text, not the shortened one, so that a link crossing the cut
    // is seen at its full length and not as a shorter, wrong address.
    QList<message_format::LinkSpan> links = message_format::linkSpans(text);
    // A link the cut runs through is not drawn whole: it is no link.
    if (text.size() > kShownTextLength) {
        // With the cut at 10,000, a link whose end() is 10,000 stays and one at 10,001 goes.
        links.removeIf([](const message_format::LinkSpan &link) { return link.end() > kShownTextLength; });
    }
    return links;
}

namespace {

// The sentence of spokenText() from a presentation already made.
QString spokenFrom(const MessageDto &message, const Presentation &p);

} // namespace

Presentation present(const MessageDto &message, bool isMine, bool isPinned)
{
    Presentation p;
    p.messageId = message.id;
    p.form = formOf(message);
    p.isMine = isMine;
    p.hasActions = p.form != Form::deleted && p.form != Form::system;
    p.senderName = message.senderName;
    p.senderAvatarUrl = message.senderAvatarUrl;
    // Laid out only as far as shownText() says, wherever it is drawn.
    p.text = message.content;
    // For a deleted or system message the file and picture fields stay empty, even when the record
    // still has them.
    if (p.form != Form::deleted && p.form != Form::system) {
        if (const std::optional<AttachmentDto> file = message.attachment()) {
            p.fileName = file->fileName;
            p.contentType = file->contentType;
            p.attachmentUrl = file->url;
        }
        p.imageUrl = message.imageUrl.value_or(QString());
        // A picture without an attachment address opens the picture itself.
        if (p.attachmentUrl.isEmpty())
            p.attachmentUrl = p.imageUrl;
    }
    const QString time = message_format::timeText(message.sentAt);
    switch (p.form) {
    case Form::system:
        p.systemLabel = isMine ? u"Bạn"_s : message.senderName;
        p.timeText = time;
        // systemLabel must be set by now, as the sentence begins with it. Returning here leaves
        // the reactions empty.
        p.spokenText = spokenFrom(message, p);
        return p;
    case Form::deleted:
        p.showsSenderName = !isMine;
        p.timeText = time;
        // A placeholder keeps its reactions; the quote, pin, links and size below are passed over.
        p.reactions = chipsOf(message);
        p.spokenReactions = spokenReactions(message.reactions);
        p.spokenText = spokenFrom(message, p);
        return p;
    case Form::text:
    case Form::image:
    case Form::file:
        break;
    }
    p.showsSenderName = !isMine;
    // The reply id alone decides whether there is a quote; a missing sender or content only
    // changes what it says.
    p.showsQuote = message.replyToMessageId.has_value();
    if (p.showsQuote) {
        p.quoteSender = message.replyToSenderName.value_or(QString());
        const QString quoted = message.replyToContent.value_or(QString());
        p.quoteText =
            quoted.isEmpty() ? u"File đính kèm"_s : message_format::shortened(quoted, kShownQuoteLength);
    }
    p.showsPin = isPinned;
    p.reactions = chipsOf(message);
    p.spokenReactions = spokenReactions(message.reactions);
    p.timeText = message.isEdited ? time + u" · đã sửa"_s : time;
    if (p.form == Form::text)
        p.links = shownLinks(p.text);
    // The image falls back to the file row when it fails to load, so both
    // forms carry the size text.
    if (p.form != Form::text && !message.attachments.isEmpty()) {
        const qint64 size = message.attachments.constFirst().sizeBytes;
        // A size of 0 or less leaves sizeText empty, and the spoken sentence then omits it too.
        if (size > 0)
            p.sizeText = message_format::formatSize(size);
    }
    // Must follow the quote, pin and size fields above, which the sentence reads.
    p.spokenText = spokenFrom(message, p);
    return p;
}

QString spokenReactions(const QList<ReactionSummaryDto> &reactions)
{
    QStringList chips;
    for (const ReactionSummaryDto &r : reactions)
        chips.append(r.emoji + u' ' + QString::number(r.count));
    return chips.isEmpty() ? QString() : u"Cảm xúc: "_s + chips.join(u", "_s);
}

namespace {

QString spokenFrom(const MessageDto &message, const Presentation &p)
{
    const bool isMine = p.isMine;
    // Formatted afresh, not taken from timeText, which may already carry the edit mark; the
    // sentence says that mark as a part of its own.
    const QString time = message_format::timeText(message.sentAt);
    QStringList parts;
    // Closes the sentence with the reactions and then the time, skipping whichever is empty. It
    // appends to parts, so it is called once, as the last step.
    const auto finish = [&] {
        // A badge draws no reactions, so none are spoken even if the record has some.
        const QString reactions =
            spokenReactions(p.form == Form::system ? QList<ReactionSummaryDto>() : message.reactions);
        if (!reactions.isEmpty())
            parts.append(reactions);
        if (!time.isEmpty())
            parts.append(time);
        return parts.join(u", "_s);
    };
    if (p.form == Form::system) {
        parts.append(p.systemLabel + u' ' + message.content);
        return finish();
    }
    QString lead = isMine ? u"Bạn"_s : message.senderName;
    // A reply whose sender is not known says "tin nhắn" in place of the name. A deleted message
    // never gets here with showsQuote set.
    if (p.showsQuote)
        lead += u", trả lời "_s + (p.quoteSender.isEmpty() ? u"tin nhắn"_s : p.quoteSender);
    QString body;
    switch (p.form) {
    case Form::deleted:
        body = kDeletedMessageText;
        break;
    case Form::image:
        // The bubble shows no caption under a picture.
        body = u"Hình ảnh"_s;
        break;
    case Form::file: {
        // formOf() gives the file form only when the list has an attachment, so the first one
        // exists.
        const AttachmentDto &file = message.attachments.constFirst();
        body = u"Tệp "_s + file.fileName;
        if (!p.sizeText.isEmpty())
            body += u", "_s + p.sizeText;
        break;
    }
    case Form::text:
    // System messages returned above; the label only completes the switch.
    case Form::system:
        // Takes the whole content, not just the part a bubble lays out.
        body = message.content;
        break;
    }
    // An empty body leaves the sender without a colon. The user's own edited message "Xin chào"
    // with two thumbs up reads "Bạn: Xin chào, đã sửa, Cảm xúc: 👍 2, 09:05".
    parts.append(body.isEmpty() ? lead : lead + u": "_s + body);
    // The record may still say a deleted message was edited, so the form is tested here; the pin
    // needs no such test, as showsPin stays false for it.
    if (p.form != Form::deleted && message.isEdited)
        parts.append(u"đã sửa"_s);
    if (p.showsPin)
        parts.append(u"đã ghim"_s);
    return finish();
}

} // namespace

QString spokenText(const MessageDto &message, bool isMine, bool isPinned)
{
    return present(message, isMine, isPinned).spokenText;
}

} // namespace bubble_presentation
