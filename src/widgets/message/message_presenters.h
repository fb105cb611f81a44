#pragma once

#include "bubble_presentation.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>
#include <limits>

// The C++ side of MessageBubble: the bubble binds one row's fields in and
// reads ready-made texts and flags out (bubble_presentation::present decides).
// While QML builds the bubble, inputs arrive one by one; the presentation is
// worked out once when the component is complete, and again on each later change.
class MessageBubblePresenter
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Inputs: the row's fields as the message list model names them. A bubble
    // keeps its message here and nowhere else: its own fields are aliases of
    // these, so a reused row's fields go straight to C++ and are read once.
    Q_PROPERTY(int type MEMBER m_type WRITE setType NOTIFY inputChanged)
    Q_PROPERTY(QString senderName MEMBER m_senderName WRITE setSenderName NOTIFY inputChanged)
    Q_PROPERTY(QString senderAvatarUrl MEMBER m_senderAvatarUrl WRITE setSenderAvatarUrl NOTIFY inputChanged)
    Q_PROPERTY(QString content MEMBER m_content WRITE setContent NOTIFY inputChanged)
    Q_PROPERTY(QString fileName MEMBER m_fileName WRITE setFileName NOTIFY inputChanged)
    Q_PROPERTY(QString contentType MEMBER m_contentType WRITE setContentType NOTIFY inputChanged)
    // The search the row's text and file name show their hits for.
    Q_PROPERTY(QString searchQuery MEMBER m_searchQuery WRITE setSearchQuery NOTIFY inputChanged)
    Q_PROPERTY(QDateTime sentAt MEMBER m_sentAt WRITE setSentAt NOTIFY inputChanged)
    Q_PROPERTY(bool isEdited MEMBER m_isEdited WRITE setIsEdited NOTIFY inputChanged)
    Q_PROPERTY(bool isDeleted MEMBER m_isDeleted WRITE setIsDeleted NOTIFY inputChanged)
    Q_PROPERTY(QString imageUrl MEMBER m_imageUrl WRITE setImageUrl NOTIFY inputChanged)
    Q_PROPERTY(bool hasAttachment MEMBER m_hasAttachment WRITE setHasAttachment NOTIFY inputChanged)
    Q_PROPERTY(double sizeBytes READ sizeBytes WRITE setSizeBytes NOTIFY inputChanged)
    Q_PROPERTY(
        QString replyToMessageId MEMBER m_replyToMessageId WRITE setReplyToMessageId NOTIFY inputChanged)
    Q_PROPERTY(
        QString replyToSenderName MEMBER m_replyToSenderName WRITE setReplyToSenderName NOTIFY inputChanged)
    Q_PROPERTY(QString replyToContent MEMBER m_replyToContent WRITE setReplyToContent NOTIFY inputChanged)
    // Its own signal: many parts of a bubble are placed by it alone.
    Q_PROPERTY(bool isMine MEMBER m_isMine WRITE setIsMine NOTIFY isMineChanged)
    Q_PROPERTY(bool isPinned MEMBER m_isPinned WRITE setIsPinned NOTIFY inputChanged)
    // The model's reaction maps: "emoji", "count", "hasReacted".
    Q_PROPERTY(QVariantList reactions MEMBER m_reactions WRITE setReactions NOTIFY inputChanged)
    // Set while a list hands the bubble to another message: its inputs then
    // change one by one, and the readers of the inputs and the presentation
    // are told once, when this is cleared.
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)

    // Outputs.
    Q_PROPERTY(Form form READ form NOTIFY presentationChanged)
    Q_PROPERTY(bool showsSenderName READ showsSenderName NOTIFY presentationChanged)
    Q_PROPERTY(bool showsQuote READ showsQuote NOTIFY presentationChanged)
    Q_PROPERTY(QString quoteSender READ quoteSender NOTIFY presentationChanged)
    Q_PROPERTY(QString quoteText READ quoteText NOTIFY presentationChanged)
    Q_PROPERTY(bool showsPin READ showsPin NOTIFY presentationChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY presentationChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY presentationChanged)
    Q_PROPERTY(QString systemLabel READ systemLabel NOTIFY presentationChanged)
    // One map per chip: "emoji", "text", "hasReacted".
    Q_PROPERTY(QVariantList reactionChips READ reactionChips NOTIFY presentationChanged)
    // What a screen reader says for the message and for its chips
    // (bubble_presentation::spokenText). Read from every input, so told with them.
    Q_PROPERTY(QString spokenText READ spokenText NOTIFY inputChanged)
    Q_PROPERTY(QString spokenReactions READ spokenReactions NOTIFY inputChanged)

public:
    enum class Form {
        Text = int(bubble_presentation::Form::text),
        Image = int(bubble_presentation::Form::image),
        File = int(bubble_presentation::Form::file),
        Deleted = int(bubble_presentation::Form::deleted),
        System = int(bubble_presentation::Form::system),
    };
    Q_ENUM(Form)

    using QObject::QObject;

    void classBegin() override { m_building = true; }
    bool held() const { return m_held; }
    void setHeld(bool held);
    void componentComplete() override;

    Form form() const { return Form(int(presentation().form)); }
    bool showsSenderName() const { return presentation().showsSenderName; }
    bool showsQuote() const { return presentation().showsQuote; }
    QString quoteSender() const { return presentation().quoteSender; }
    QString quoteText() const { return presentation().quoteText; }
    bool showsPin() const { return presentation().showsPin; }
    QString timeText() const { return presentation().timeText; }
    QString sizeText() const { return presentation().sizeText; }
    QString systemLabel() const { return presentation().systemLabel; }
    QVariantList reactionChips() const;
    QString spokenText() const;
    QString spokenReactions() const;
    // The chips as they are, for C++ readers (no conversion to script values).
    const QList<bubble_presentation::ReactionChip> &reactionChipList() const
    {
        return presentation().reactions;
    }

    void setType(int v) { set(m_type, v); }
    QString senderName() const { return m_senderName; }
    void setSenderName(const QString &v) { set(m_senderName, v); }
    QString senderAvatarUrl() const { return m_senderAvatarUrl; }
    void setSenderAvatarUrl(const QString &v) { setPlain(m_senderAvatarUrl, v); }
    QString content() const { return m_content; }
    void setContent(const QString &v) { setPlain(m_content, v); }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &v) { setPlain(m_fileName, v); }
    QString contentType() const { return m_contentType; }
    void setContentType(const QString &v) { setPlain(m_contentType, v); }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &v) { setPlain(m_searchQuery, v); }
    bool isMine() const { return m_isMine; }
    void setSentAt(const QDateTime &v) { set(m_sentAt, v); }
    void setIsEdited(bool v) { set(m_isEdited, v); }
    void setIsDeleted(bool v) { set(m_isDeleted, v); }
    void setImageUrl(const QString &v) { set(m_imageUrl, v); }
    void setHasAttachment(bool v) { set(m_hasAttachment, v); }
    // A double for QML, exact for every size a file can have.
    double sizeBytes() const { return double(m_sizeBytes); }
    void setSizeBytes(double v)
    {
        // Anything but a positive number is no size; the cast is kept in range.
        set(m_sizeBytes, v > 0 ? (v < 9.0e18 ? qint64(v) : std::numeric_limits<qint64>::max()) : qint64(0));
    }
    void setReplyToMessageId(const QString &v) { set(m_replyToMessageId, v); }
    void setReplyToSenderName(const QString &v) { set(m_replyToSenderName, v); }
    void setReplyToContent(const QString &v) { set(m_replyToContent, v); }
    void setIsMine(bool v)
    {
        if (m_isMine == v)
            return;
        set(m_isMine, v);
        if (m_held)
            m_mineChangedWhileHeld = true;
        else
            Q_EMIT isMineChanged();
    }
    void setIsPinned(bool v) { set(m_isPinned, v); }
    void setReactions(const QVariantList &v) { set(m_reactions, v); }

Q_SIGNALS:
    void inputChanged();
    void isMineChanged();
    void presentationChanged();
    void heldChanged();

private:
    // An input the presentation is worked out from.
    template<typename T>
    void set(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        m_dirty = true;
        if (m_held)
            m_changedWhileHeld = true;
        // Worked out before the readers of the input are told: they may read
        // the presentation, which would then look unchanged to refresh().
        if (!m_building && !m_held)
            refresh();
        inputSet();
    }
    // An input only passed on (the text, the file's name and type).
    template<typename T>
    void setPlain(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        inputSet();
    }
    void inputSet()
    {
        m_spokenDirty = true;
        if (m_held)
            m_inputsChangedWhileHeld = true;
        else
            Q_EMIT inputChanged();
    }
    // The record the presentation and the spoken text are worked out from:
    // the fields they read, the rest left default.
    MessageDto record() const;
    // Works the presentation out from the inputs.
    bubble_presentation::Presentation compute() const;
    // The presentation, worked out on first use after a change of input:
    // while QML builds a bubble its inputs arrive one by one, and nothing is
    // worked out until something reads it.
    const bubble_presentation::Presentation &presentation() const
    {
        if (m_dirty) {
            m_p = compute();
            m_dirty = false;
        }
        return m_p;
    }
    // Works out a changed input now and tells the readers when it shows.
    void refresh();

    int m_type = 0;
    QString m_senderName;
    QString m_senderAvatarUrl;
    QString m_content;
    QString m_fileName;
    QString m_contentType;
    QString m_searchQuery;
    QDateTime m_sentAt;
    bool m_isEdited = false;
    bool m_isDeleted = false;
    QString m_imageUrl;
    bool m_hasAttachment = false;
    qint64 m_sizeBytes = 0;
    QString m_replyToMessageId;
    QString m_replyToSenderName;
    QString m_replyToContent;
    bool m_isMine = false;
    bool m_isPinned = false;
    QVariantList m_reactions;
    bool m_building = false;
    bool m_held = false;
    // An input changed while held: whatever read the presentation meanwhile,
    // every reader is told once the hold ends.
    bool m_changedWhileHeld = false;
    bool m_inputsChangedWhileHeld = false;
    bool m_mineChangedWhileHeld = false;
    mutable bool m_dirty = true;
    mutable bubble_presentation::Presentation m_p;
    // Worked out when read: only an assistive tool reads it.
    mutable bool m_spokenDirty = true;
    mutable QString m_spoken;
};

// The kind of a file for FileTypeIcon: its colour and icon.
class FileTypePresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY changed)
    Q_PROPERTY(QString contentType READ contentType WRITE setContentType NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)

public:
    using QObject::QObject;
    QString fileName() const { return m_fileName; }
    QString contentType() const { return m_contentType; }
    void setFileName(const QString &v);
    void setContentType(const QString &v);
    QColor color() const;
    QString icon() const;

Q_SIGNALS:
    void changed();

private:
    QString m_fileName;
    QString m_contentType;
};

// The letter UserAvatar shows for a name.
class AvatarPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)

public:
    using QObject::QObject;
    QString name() const { return m_name; }
    void setName(const QString &v);
    QString initial() const;

Q_SIGNALS:
    void changed();

private:
    QString m_name;
};
