#include "swipe_reply.h"

#include <QtMath>
#include <algorithm>

SwipeReply::SwipeReply(QObject *parent)
    : QObject(parent)
    , m_return(this)
{
    m_return.setStartValue(0.0);
    m_return.setEndValue(1.0);
    m_return.setDuration(kReturnMs);
    connect(&m_return, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setOffset(m_returnFrom * (1.0 - value.toReal())); });
}

void SwipeReply::setIsMine(bool mine)
{
    if (m_isMine == mine)
        return;
    m_isMine = mine;
    Q_EMIT isMineChanged();
}

qreal SwipeReply::progress() const
{
    return std::clamp(qAbs(m_offset) / kLimit, 0.0, 1.0);
}

bool SwipeReply::hintShown() const
{
    return qAbs(m_offset) > kHintFrom;
}

void SwipeReply::dragBy(qreal delta)
{
    // A new drag takes the bubble from wherever the spring left it.
    m_return.stop();
    const qreal next =
        m_isMine ? std::clamp(m_offset + delta, -kLimit, 0.0) : std::clamp(m_offset + delta, 0.0, kLimit);
    const bool reached = !m_triggered && qAbs(next) >= kLimit;
    if (reached)
        m_triggered = true;
    setOffset(next);
    if (reached)
        Q_EMIT thresholdReached();
}

void SwipeReply::release()
{
    if (qAbs(m_offset) >= kLimit)
        Q_EMIT replyRequested();
    m_triggered = false;
    m_returnFrom = m_offset;
    if (m_offset == 0) {
        Q_EMIT offsetChanged();
        return;
    }
    m_return.stop();
    m_return.start();
}

void SwipeReply::setOffset(qreal offset)
{
    m_offset = offset;
    Q_EMIT offsetChanged();
}
