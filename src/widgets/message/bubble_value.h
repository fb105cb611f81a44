#pragma once

#include "bubble_presentation.h"

#include <QQmlEngine>
#include <QVariantList>
#include <memory>

// One message as a row of the message list shows it, made once by the
// presentation rules (bubble_presentation::present) and handed to the row as
// one value: a pooled delegate the list reuses for another message takes the
// new value in one step. Copies share the presentation; an empty value shows an empty text
// bubble.
class BubbleValue
{
    Q_GADGET
    QML_VALUE_TYPE(bubbleValue)

    Q_PROPERTY(QString messageId READ messageId CONSTANT)
    Q_PROPERTY(bool isMine READ isMine CONSTANT)
    Q_PROPERTY(bool hasActions READ hasActions CONSTANT)
    Q_PROPERTY(bool isSystem READ isSystem CONSTANT)
    Q_PROPERTY(bool isDeleted READ isDeleted CONSTANT)
    Q_PROPERTY(bool isImage READ isImage CONSTANT)
    Q_PROPERTY(bool isFile READ isFile CONSTANT)
    Q_PROPERTY(QString senderName READ senderName CONSTANT)
    Q_PROPERTY(QString senderAvatarUrl READ senderAvatarUrl CONSTANT)
    Q_PROPERTY(bool showsSenderName READ showsSenderName CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    // The text holds links the bubble draws (bubble_presentation::shownLinks).
    Q_PROPERTY(bool hasLinks READ hasLinks CONSTANT)
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(QString contentType READ contentType CONSTANT)
    Q_PROPERTY(QString imageUrl READ imageUrl CONSTANT)
    Q_PROPERTY(QString attachmentUrl READ attachmentUrl CONSTANT)
    Q_PROPERTY(QString timeText READ timeText CONSTANT)
    Q_PROPERTY(QString systemLabel READ systemLabel CONSTANT)
    Q_PROPERTY(QString spokenText READ spokenText CONSTANT)
    Q_PROPERTY(QString spokenReactions READ spokenReactions CONSTANT)
    // One map per chip, for the chips' accessible nodes: "emoji", "text",
    // "hasReacted".
    Q_PROPERTY(QVariantList reactions READ reactions CONSTANT)

public:
    BubbleValue();
    explicit BubbleValue(bubble_presentation::Presentation presentation);
    static BubbleValue of(const MessageDto &message, bool isMine, bool isPinned);

    const bubble_presentation::Presentation &presentation() const { return *d; }

    QString messageId() const { return d->messageId; }
    bool isMine() const { return d->isMine; }
    bool hasActions() const { return d->hasActions; }
    bool isSystem() const { return d->form == bubble_presentation::Form::system; }
    bool isDeleted() const { return d->form == bubble_presentation::Form::deleted; }
    bool isImage() const { return d->form == bubble_presentation::Form::image; }
    bool isFile() const { return d->form == bubble_presentation::Form::file; }
    QString senderName() const { return d->senderName; }
    QString senderAvatarUrl() const { return d->senderAvatarUrl; }
    bool showsSenderName() const { return d->showsSenderName; }
    QString text() const { return d->text; }
    bool hasLinks() const { return !d->links.isEmpty(); }
    QString fileName() const { return d->fileName; }
    QString contentType() const { return d->contentType; }
    QString imageUrl() const { return d->imageUrl; }
    QString attachmentUrl() const { return d->attachmentUrl; }
    QString timeText() const { return d->timeText; }
    QString systemLabel() const { return d->systemLabel; }
    QString spokenText() const { return d->spokenText; }
    QString spokenReactions() const { return d->spokenReactions; }
    QVariantList reactions() const;

    // Where a part `width` wide goes across a row `rowWidth` wide: the user's
    // own message keeps to the trailing edge, another person's starts after
    // the avatar.
    Q_INVOKABLE qreal partX(qreal rowWidth, qreal width) const;
    // Where a line `width` wide goes within the message's column.
    Q_INVOKABLE qreal lineX(qreal columnWidth, qreal width) const;
    // Where the hover strip goes: beside the column, on its inner side.
    Q_INVOKABLE qreal besideX(qreal columnX, qreal columnWidth, qreal width) const;

    static constexpr qreal kEdge = 12; // from the row's edge to a bubble or the avatar
    static constexpr qreal kAvatarSide = 36;
    static constexpr qreal kAvatarGap = 8;
    static constexpr qreal kStripGap = 8;

    friend bool operator==(const BubbleValue &a, const BubbleValue &b) { return a.d == b.d || *a.d == *b.d; }

private:
    std::shared_ptr<const bubble_presentation::Presentation> d;
};

// Values made from fields given in QML, for scenes and benchmarks that draw
// bubbles without a chat: the fields are named as MessageDto's members, with
// "fileName", "contentType", "fileUrl" and "sizeBytes" for the attachment,
// "reactions" as maps of "emoji", "count" and "hasReacted", and "isMine" and
// "isPinned" for the row's flags.
class BubbleValues : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE BubbleValue make(const QVariantMap &fields) const;
    static MessageDto messageOf(const QVariantMap &fields);
};
