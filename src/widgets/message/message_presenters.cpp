#include "message_presenters.h"

#include "utils/message_format.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

void MessageBubblePresenter::componentComplete()
{
    m_building = false;
    if (m_dirty)
        refresh();
}

void MessageBubblePresenter::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    if (!held) {
        // The presentation is worked out before anyone is told: the readers
        // of the inputs may read it too.
        bool presentationNew = false;
        if (std::exchange(m_changedWhileHeld, false)) {
            m_p = compute();
            m_dirty = false;
            presentationNew = true;
        } else if (!m_building && m_dirty) {
            bubble_presentation::Presentation next = compute();
            m_dirty = false;
            presentationNew = !(next == m_p);
            m_p = std::move(next);
        }
        if (std::exchange(m_inputsChangedWhileHeld, false))
            Q_EMIT inputChanged();
        if (std::exchange(m_mineChangedWhileHeld, false))
            Q_EMIT isMineChanged();
        if (presentationNew)
            Q_EMIT presentationChanged();
    }
    Q_EMIT heldChanged();
}

void MessageBubblePresenter::refresh()
{
    bubble_presentation::Presentation next = compute();
    m_dirty = false;
    if (next == m_p)
        return;
    m_p = std::move(next);
    Q_EMIT presentationChanged();
}

MessageDto MessageBubblePresenter::record() const
{
    MessageDto m;
    m.type = (m_type >= 0 && m_type < int(kMessageTypes.size())) ? MessageType(m_type) : MessageType::text;
    m.senderName = m_senderName;
    m.sentAt = m_sentAt;
    m.isEdited = m_isEdited;
    m.isDeleted = m_isDeleted;
    if (!m_imageUrl.isEmpty())
        m.imageUrl = m_imageUrl;
    if (m_hasAttachment) {
        AttachmentDto attachment;
        attachment.sizeBytes = m_sizeBytes;
        m.attachments.append(attachment);
    }
    if (!m_replyToMessageId.isEmpty()) {
        m.replyToMessageId = m_replyToMessageId;
        m.replyToSenderName = m_replyToSenderName;
        m.replyToContent = m_replyToContent;
    }
    for (const QVariant &entry : std::as_const(m_reactions)) {
        const QVariantMap r = entry.toMap();
        m.reactions.append(
            {r.value(u"emoji"_s).toString(), r.value(u"count"_s).toInt(), r.value(u"hasReacted"_s).toBool()});
    }
    return m;
}

bubble_presentation::Presentation MessageBubblePresenter::compute() const
{
    return bubble_presentation::present(record(), m_isMine, m_isPinned);
}

QString MessageBubblePresenter::spokenText() const
{
    if (m_spokenDirty) {
        // The text and the file's name are only passed on to the drawing,
        // so the presentation's record leaves them out; the sentence says them.
        MessageDto m = record();
        m.content = m_content;
        if (!m.attachments.isEmpty())
            m.attachments.first().fileName = m_fileName;
        m_spoken = bubble_presentation::spokenText(m, m_isMine, m_isPinned);
        m_spokenDirty = false;
    }
    return m_spoken;
}

QString MessageBubblePresenter::spokenReactions() const
{
    return bubble_presentation::spokenReactions(record().reactions);
}

QVariantList MessageBubblePresenter::reactionChips() const
{
    QVariantList chips;
    const bubble_presentation::Presentation &p = presentation();
    chips.reserve(p.reactions.size());
    for (const bubble_presentation::ReactionChip &chip : p.reactions)
        chips.append(QVariantMap {
            {u"emoji"_s, chip.emoji}, {u"text"_s, chip.text}, {u"hasReacted"_s, chip.hasReacted}});
    return chips;
}

void FileTypePresenter::setFileName(const QString &v)
{
    if (m_fileName == v)
        return;
    m_fileName = v;
    Q_EMIT changed();
}

void FileTypePresenter::setContentType(const QString &v)
{
    if (m_contentType == v)
        return;
    m_contentType = v;
    Q_EMIT changed();
}

QColor FileTypePresenter::color() const
{
    return QColor::fromRgba(message_format::fileTypeOf(m_fileName, m_contentType).color);
}

QString FileTypePresenter::icon() const
{
    return message_format::fileTypeOf(m_fileName, m_contentType).icon;
}

void AvatarPresenter::setName(const QString &v)
{
    if (m_name == v)
        return;
    m_name = v;
    Q_EMIT changed();
}

QString AvatarPresenter::initial() const
{
    return message_format::avatarInitial(m_name);
}
