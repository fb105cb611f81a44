#include "bubble_presentation.h"

#include "utils/message_format.h"

using namespace Qt::Literals::StringLiterals;

namespace bubble_presentation {

namespace {

Form formOf(const MessageDto &message)
{
    if (message.type == MessageType::system)
        return Form::system;
    if (message.isDeleted)
        return Form::deleted;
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

Presentation present(const MessageDto &message, bool isMine, bool isPinned)
{
    Presentation p;
    p.form = formOf(message);
    const QString time = message_format::timeText(message.sentAt);
    switch (p.form) {
    case Form::system:
        p.systemLabel = isMine ? u"Bạn"_s : message.senderName;
        p.timeText = time;
        return p;
    case Form::deleted:
        p.showsSenderName = !isMine;
        p.timeText = time;
        p.reactions = chipsOf(message);
        return p;
    case Form::text:
    case Form::image:
    case Form::file:
        break;
    }
    p.showsSenderName = !isMine;
    p.showsQuote = message.replyToMessageId.has_value();
    if (p.showsQuote) {
        p.quoteSender = message.replyToSenderName.value_or(QString());
        const QString quoted = message.replyToContent.value_or(QString());
        p.quoteText =
            quoted.isEmpty() ? u"File đính kèm"_s : message_format::shortened(quoted, kShownQuoteLength);
    }
    p.showsPin = isPinned;
    p.reactions = chipsOf(message);
    p.timeText = message.isEdited ? time + u" · đã sửa"_s : time;
    // The image falls back to the file row when it fails to load, so both
    // forms carry the size text.
    if (p.form != Form::text && !message.attachments.isEmpty()) {
        const qint64 size = message.attachments.constFirst().sizeBytes;
        if (size > 0)
            p.sizeText = message_format::formatSize(size);
    }
    return p;
}

} // namespace bubble_presentation
