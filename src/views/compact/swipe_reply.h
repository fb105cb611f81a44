#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantAnimation>

// What a sideways swipe on a message does in the compact chat: the bubble
// follows the finger up to 60 units (to the left for the user's own messages,
// to the right for others'), a swipe that reaches 60 asks for a reply when it
// is let go, and the bubble then springs back in 120 ms. SwipeableBubble
// draws the offset and the reply hint from these properties.
class SwipeReply : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isMine READ isMine WRITE setIsMine NOTIFY isMineChanged)
    Q_PROPERTY(qreal offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool triggered READ triggered NOTIFY offsetChanged)
    // 0 at rest, 1 once the swipe would reply.
    Q_PROPERTY(qreal progress READ progress NOTIFY offsetChanged)
    // The hint behind the bubble shows past a few units of travel.
    Q_PROPERTY(bool hintShown READ hintShown NOTIFY offsetChanged)

public:
    explicit SwipeReply(QObject *parent = nullptr);

    static constexpr qreal kLimit = 60;
    static constexpr qreal kHintFrom = 8;
    static constexpr int kReturnMs = 120;

    bool isMine() const { return m_isMine; }
    void setIsMine(bool mine);
    qreal offset() const { return m_offset; }
    bool triggered() const { return m_triggered; }
    qreal progress() const;
    bool hintShown() const;

    // The finger moved `delta` units sideways.
    Q_INVOKABLE void dragBy(qreal delta);
    // The finger was lifted (or the drag was taken away).
    Q_INVOKABLE void release();

Q_SIGNALS:
    void isMineChanged();
    void offsetChanged();
    // The swipe went far enough: the place for a haptic pulse, once a swipe.
    void thresholdReached();
    void replyRequested();

private:
    void setOffset(qreal offset);

    bool m_isMine = false;
    qreal m_offset = 0;
    bool m_triggered = false;
    qreal m_returnFrom = 0;
    QVariantAnimation m_return;
};
