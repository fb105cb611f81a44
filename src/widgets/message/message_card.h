#pragma once

#include "bubble_value.h"
#include "card_pieces.h"

#include <QColor>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QVariantList>

// The bubble of a text, picture or file message, drawn as one picture: its
// frame, then the lines from the top (sender's name, quote, text, picture or
// file row, time row), each measured and painted by its own part (see
// card_pieces.h). A list of messages scrolls through many bubbles a second,
// and one drawn item per bubble costs far less than the dozens of text and
// rectangle items it replaces, made again for every message.
//
// The picture of a picture message stays an item of its own: the card leaves
// it room of the size it is given and says where it goes (mediaY).
//
// The card's implicit size is the bubble's; it draws its shadow one pixel
// below that, so it is made one pixel taller than the bubble (bubbleHeight).
class MessageCard : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    // The message as its row shows it.
    Q_PROPERTY(BubbleValue message READ message WRITE setMessage NOTIFY inputChanged)
    // The message's text (shown in a text message).
    Q_PROPERTY(QString text READ text NOTIFY inputChanged)
    // The search whose hits the text and the file's name show.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY inputChanged)
    // A picture fills the bubble to a thin margin; the lines around it sit
    // further in (inset), and the border is drawn over the picture, not here.
    Q_PROPERTY(bool pictureFrame READ pictureFrame WRITE setPictureFrame NOTIFY inputChanged)
    Q_PROPERTY(qreal maxWidth READ maxWidth WRITE setMaxWidth NOTIFY inputChanged)
    // The room kept for the picture; a zero height keeps none.
    Q_PROPERTY(QSizeF mediaSize READ mediaSize WRITE setMediaSize NOTIFY inputChanged)
    // The file row shows (a file, or a picture that failed to load).
    Q_PROPERTY(bool fileRow READ fileRow WRITE setFileRow NOTIFY inputChanged)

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
    // The link under the pointer, underlined; -1 for none. Another message
    // shown in the card has none.
    Q_PROPERTY(int hoveredLink READ hoveredLink WRITE setHoveredLink NOTIFY hoveredLinkChanged)
    // Where each link of the text starts (its first piece, a QRectF in the
    // card), for the link nodes assistive tools are given.
    Q_PROPERTY(QVariantList linkRects READ linkRects NOTIFY linksChanged)

public:
    explicit MessageCard(QQuickItem *parent = nullptr);

    static constexpr qreal kRadius = card::kRadius;

    BubbleValue message() const { return m_message; }
    void setMessage(const BubbleValue &message);
    QString text() const { return m_message.text(); }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool pictureFrame() const { return m_pictureFrame; }
    void setPictureFrame(bool frame);
    qreal maxWidth() const { return m_maxWidth; }
    void setMaxWidth(qreal width);
    QSizeF mediaSize() const { return m_mediaSize; }
    void setMediaSize(const QSizeF &size);
    bool fileRow() const { return m_fileRow; }
    void setFileRow(bool shown);

    qreal pad() const { return m_pictureFrame ? 4 : 12; }
    qreal inset() const { return m_pictureFrame ? 6 : 0; }
    qreal inner() const;
    qreal quoteY() const { return m_quoteY; }
    qreal mediaY() const { return m_mediaY; }
    QRectF attachmentRect() const { return m_attachmentRect; }
    qreal bubbleHeight() const { return m_bubble.height(); }
    QColor fillColor() const;
    int hitCount() const { return m_body.hitCount(); }
    // What the text's lines hold: the start of a long text only.
    QString laidOutText() const { return m_body.laidOutText(); }
    int hoveredLink() const { return m_hoveredLink; }
    void setHoveredLink(int link);

    // The link of the text drawn at (x, y) of the card, or -1.
    Q_INVOKABLE int linkAt(qreal x, qreal y) const;
    // The address of the text's link `link`; empty for no such link.
    Q_INVOKABLE QString linkUrl(int link) const;
    // Where the link's first piece is drawn in the card (empty for no such
    // link), for a test to point at.
    QRectF linkRect(int link) const;
    QVariantList linkRects() const;

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

Q_SIGNALS:
    void inputChanged();
    // The lines' places or the bubble's height changed.
    void layoutChanged();
    // The padding, the room of the lines or the fill changed.
    void framingChanged();
    void hoveredLinkChanged();
    // The links' places may have changed.
    void linksChanged();

private:
    void changed(bool framing = false);
    void relayout();

    BubbleValue m_message;
    QString m_query;
    bool m_pictureFrame = false;
    qreal m_maxWidth = 520;
    QSizeF m_mediaSize;
    bool m_fileRow = false;
    int m_hoveredLink = -1;
    bool m_hadLinks = false;

    card::SenderLine m_sender;
    card::QuoteBlock m_quote;
    card::BodyText m_body;
    card::FileRow m_file;
    card::TimeRow m_time;

    // Where relayout() put them.
    QSizeF m_bubble;
    qreal m_nameY = 0;
    qreal m_quoteY = 0;
    qreal m_bodyY = 0;
    qreal m_mediaY = 0;
    QRectF m_attachmentRect;
    qreal m_timeBottom = 0;
};
