/*
 * Setters store a value and announce it only when it differs, while colour, icon and initial are
 * worked out from the stored strings on each read, so no derived value can go stale.
 */
#include "message_presenters.h"

#include "utils/message_format.h"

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
    // Both inputs are passed, so either one may decide the colour.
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
