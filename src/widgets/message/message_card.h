#pragma once

#include "highlight_text.h"
#include "message_presenters.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QTextLayout>
#include <memory>

// The bubble of a text, picture or file message, drawn as one picture: its
// shadow, fill and hairline border, the sender's name, the quoted message of
// a reply, the text with its search hits, the file row of a file, and the
// time row with the pin mark. A list of messages scrolls through many bubbles
// a second, and one drawn item per bubble costs far less than the dozens of
// text and rectangle items it replaces, made again for every message.
//
// The picture of a picture message stays an item of its own: the card leaves
// it room of the size it is given and says where it goes (mediaY).
//
// Lines from the top: name, quote, text, picture or file row, time row. The
// card's implicit size is the bubble's; it draws its shadow one pixel below
// that, so it is made one pixel taller than the bubble (bubbleHeight).
class MessageCard : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    // The message's presenter: the card follows its sender, text, search,
    // form (the text shows only in a text message), time text, pin mark and
    // hold, and those inputs of its own are then not set from QML.
    Q_PROPERTY(MessageBubblePresenter *presenter READ presenter WRITE setPresenter NOTIFY inputChanged)
    // The message.
    Q_PROPERTY(bool mine READ mine WRITE setMine NOTIFY inputChanged)
    // Shown above the lines unless the message is the user's own.
    Q_PROPERTY(QString senderName READ senderName WRITE setSenderName NOTIFY inputChanged)
    // The message's text, shown in a text message.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY inputChanged)
    Q_PROPERTY(QString timeText READ timeText WRITE setTimeText NOTIFY inputChanged)
    Q_PROPERTY(bool pinned READ pinned WRITE setPinned NOTIFY inputChanged)
    // A picture fills the bubble to a thin margin; the lines around it sit
    // further in (inset), and the border is drawn over the picture, not here.
    Q_PROPERTY(bool pictureFrame READ pictureFrame WRITE setPictureFrame NOTIFY inputChanged)
    Q_PROPERTY(qreal maxWidth READ maxWidth WRITE setMaxWidth NOTIFY inputChanged)
    // The room kept for the picture; a zero height keeps none.
    Q_PROPERTY(QSizeF mediaSize READ mediaSize WRITE setMediaSize NOTIFY inputChanged)
    // The file row shows (a file, or a picture that failed to load). Its name,
    // type and size come from the presenter.
    Q_PROPERTY(bool fileRow READ fileRow WRITE setFileRow NOTIFY inputChanged)
    // While held (a list handing the card to another message), inputs are
    // taken and laid out once, when it is let go.
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY inputChanged)

    // The layout.
    Q_PROPERTY(qreal pad READ pad NOTIFY framingChanged)
    Q_PROPERTY(qreal inset READ inset NOTIFY framingChanged)
    // The width the lines may take: maxWidth less the padding.
    Q_PROPERTY(qreal inner READ inner NOTIFY framingChanged)
    Q_PROPERTY(qreal quoteY READ quoteY NOTIFY layoutChanged)
    Q_PROPERTY(qreal mediaY READ mediaY NOTIFY layoutChanged)
    // Where the file row or the picture is (empty without either), for what
    // takes their clicks.
    Q_PROPERTY(QRectF attachmentRect READ attachmentRect NOTIFY layoutChanged)
    Q_PROPERTY(qreal bubbleHeight READ bubbleHeight NOTIFY layoutChanged)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY framingChanged)
    // How many pieces of the text are search hits.
    Q_PROPERTY(int hitCount READ hitCount NOTIFY layoutChanged)

public:
    explicit MessageCard(QQuickItem *parent = nullptr);
    ~MessageCard() override;

    static constexpr qreal kRadius = 12;

    MessageBubblePresenter *presenter() const { return m_presenter; }
    void setPresenter(MessageBubblePresenter *presenter);
    bool mine() const { return m_mine; }
    void setMine(bool mine);
    QString senderName() const { return m_senderName; }
    void setSenderName(const QString &name);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString timeText() const { return m_timeText; }
    void setTimeText(const QString &text);
    bool pinned() const { return m_pinned; }
    void setPinned(bool pinned);
    bool pictureFrame() const { return m_pictureFrame; }
    void setPictureFrame(bool frame);
    qreal maxWidth() const { return m_maxWidth; }
    void setMaxWidth(qreal width);
    QSizeF mediaSize() const { return m_mediaSize; }
    void setMediaSize(const QSizeF &size);
    bool fileRow() const { return m_fileRow; }
    void setFileRow(bool shown);
    bool held() const { return m_held; }
    void setHeld(bool held);

    qreal pad() const { return m_pictureFrame ? 4 : 12; }
    qreal inset() const { return m_pictureFrame ? 6 : 0; }
    qreal inner() const;
    qreal quoteY() const { return m_quoteY; }
    qreal mediaY() const { return m_mediaY; }
    QRectF attachmentRect() const { return m_attachmentRect; }
    qreal bubbleHeight() const { return m_bubble.height(); }
    QColor fillColor() const;
    int hitCount() const { return m_hitCount; }
    // What the text's lines hold: the start of a long text only.
    QString laidOutText() const { return m_body ? m_body->text() : QString(); }

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

Q_SIGNALS:
    void inputChanged();
    // The lines' places or the bubble's height changed.
    void layoutChanged();
    // The padding, the room of the lines or the fill changed.
    void framingChanged();

private:
    enum Dirty : unsigned {
        Geometry = 0x1,
        Name = 0x2,
        Body = 0x4,
        Time = 0x8,
        Quote = 0x10,
        File = 0x20,
    };
    void changed(unsigned parts);
    void takePresentation();
    void relayout();
    void layOutQuote(qreal width);
    void layOutFileRow(qreal width);
    void paintQuote(QPainter *painter, const QPointF &at) const;
    void paintFileRow(QPainter *painter, const QPointF &at) const;

    QPointer<MessageBubblePresenter> m_presenter;
    bool m_textForm = true;

    bool m_mine = false;
    QString m_senderName;
    QString m_text;
    QString m_query;
    QString m_timeText;
    bool m_pinned = false;
    bool m_pictureFrame = false;
    qreal m_maxWidth = 520;
    QSizeF m_mediaSize;
    bool m_fileRow = false;
    bool m_held = false;
    unsigned m_dirty = Geometry | Name | Body | Time | Quote | File;

    // From the presenter.
    bool m_showsQuote = false;
    QString m_quoteSender;
    QString m_quoteText;
    QString m_fileName;
    QString m_contentType;
    QString m_sizeText;

    // What relayout() worked out.
    std::unique_ptr<QTextLayout> m_body;
    int m_hitCount = 0;
    QSizeF m_bodySize;
    QString m_shownName; // elided to the room there is
    qreal m_nameWidth = 0;
    qreal m_nameHeight = 0;
    qreal m_timeWidth = 0;
    qreal m_pinWidth = 0;
    qreal m_timeRowHeight = 0;
    // The quote: its box (without the gap below it), sender line and up to
    // two lines of text, the second cut short with an ellipsis when more
    // text follows (quoteTail then holds it, drawn instead of that line).
    QSizeF m_quoteBox;
    QString m_quoteShownSender;
    qreal m_quoteSenderHeight = 0;
    std::unique_ptr<QTextLayout> m_quoteLines;
    int m_quoteShownLines = 0;
    std::unique_ptr<QTextLayout> m_quoteTail;
    // The file row: name (with its hits) and size beside the kind's icon.
    std::unique_ptr<QTextLayout> m_fileNameLines;
    QSizeF m_fileNameSize;
    QSizeF m_sizeTextSize;
    QSizeF m_fileRowSize;
    QRectF m_attachmentRect;
    QSizeF m_bubble;
    qreal m_nameY = 0;
    qreal m_quoteY = 0;
    qreal m_bodyY = 0;
    qreal m_mediaY = 0;
    qreal m_timeBottom = 0;
};
