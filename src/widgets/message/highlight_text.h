#pragma once

#include <QColor>
#include <QFont>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QTextLayout>

#include "utils/message_format.h"

class QPainter;
#include <memory>

// Text laid out as HighlightText and MessageCard draw it: plain text, wrapped
// at word boundaries (anywhere in a word longer than the line), each search
// hit on the highlight colour, an optional bold lead first. Of a long text
// only its start is laid out (bubble_presentation::shownText).
struct HighlightedLayout
{
    std::unique_ptr<QTextLayout> layout;
    QSizeF size; // whole pixels, as an item takes it
    int hitCount = 0;
};

struct HighlightedText
{
    QString text;
    QString query;
    QString leadText;
    QColor leadColor = Qt::black;
    QFont font;
    QColor highlightColor;
    qreal lineHeight = 1.0;
    qreal maximumWidth = 0; // 0 or less: each line at its full length
    // Ranges of `text` drawn in linkColor; a search hit over a link keeps
    // both its colour and the hit's background.
    QList<message_format::LinkSpan> links;
    QColor linkColor;
};

HighlightedLayout layOutHighlighted(const HighlightedText &text);

// Text options laid out as a text item lays its text out: with the font's
// design metrics, so that it measures the same at any scale.
QTextOption textItemOption(QTextOption::WrapMode wrapMode);

// The size a single-line text item takes for `text`: its natural width and
// its line's height (in whole pixels). An empty text takes no room.
// Single lines are shaped once and kept (names, times, reaction labels and
// icons repeat from row to row); the kept lines are bounded by count.
QSizeF singleLineSize(const QString &text, const QFont &font);
// Draws `text` on one line, as singleLineSize measures it, placed in `box` by
// `alignment`, in the painter's pen.
void drawSingleLine(QPainter *painter, const QRectF &box, const QString &text, const QFont &font,
    Qt::Alignment alignment = Qt::AlignCenter);

// Text with every search hit on a yellow background. The text is laid out as
// plain text: nothing in it is read as markup, and the hits are formats laid
// over character ranges (message_format::highlightPieces), never generated
// rich text. It wraps at maximumWidth and takes the size of what it draws.
// An optional lead (a system message's sender) goes first, bold in its own
// colour and followed by a space, in the same flowing text.
class HighlightText : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString leadText READ leadText WRITE setLeadText NOTIFY textChanged)
    Q_PROPERTY(QColor leadColor READ leadColor WRITE setLeadColor NOTIFY colorChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY colorChanged)
    // A multiple of the font's line height, as Text's proportional lineHeight.
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY fontChanged)
    // Lines wrap at this width; 0 or less lays each line out at its full length.
    Q_PROPERTY(qreal maximumWidth READ maximumWidth WRITE setMaximumWidth NOTIFY maximumWidthChanged)
    // How many pieces of the text are hits (0 without a query or a match).
    Q_PROPERTY(int hitCount READ hitCount NOTIFY textChanged)

public:
    // The background of a search hit unless highlightColor says otherwise.
    static constexpr QRgb kHitColour = 0xCCFFEB3B;

    explicit HighlightText(QQuickItem *parent = nullptr);
    ~HighlightText() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString leadText() const { return m_leadText; }
    void setLeadText(const QString &text);
    QColor leadColor() const { return m_leadColor; }
    void setLeadColor(const QColor &color);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor &color);
    qreal lineHeight() const { return m_lineHeight; }
    void setLineHeight(qreal lineHeight);
    qreal maximumWidth() const { return m_maximumWidth; }
    void setMaximumWidth(qreal width);
    int hitCount() const { return m_hitCount; }

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

Q_SIGNALS:
    void textChanged();
    void queryChanged();
    void fontChanged();
    void colorChanged();
    void maximumWidthChanged();

private:
    void relayout();

    QString m_text;
    QString m_query;
    QString m_leadText;
    QColor m_leadColor = Qt::black;
    QFont m_font;
    QColor m_color;
    QColor m_highlightColor;
    qreal m_lineHeight = 1.0;
    qreal m_maximumWidth = 0;
    int m_hitCount = 0;
    std::unique_ptr<QTextLayout> m_layout;
};
