/*
 * Lays out and paints a message bubble in two stages that share the card's stored sizes and text
 * layouts. A setter, or takePresentation() copying from the presenter, marks the affected parts in
 * m_dirty; relayout() remeasures those parts, stacks the lines from the top and sets the implicit
 * size, and paint() draws from the results. Layout waits until the component is complete and not
 * held, and the marks gather meanwhile. The background comes from FramePieces, whose cached images
 * are shared between cards. The quote and file row are placed again while painting, so their
 * paddings and gaps must agree with the layout methods.
 */
#include "message_card.h"

#include "message_presenters.h"
#include "theme.h"
#include "utils/message_format.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <tuple>

namespace {

QFont sized(QFont font, int pixelSize, bool bold = false)
{
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The fonts of the card's lines, from the application's font as it is when
// the first card is made (after the theme has set it).
struct CardFonts
{
    QFont name = sized(QGuiApplication::font(), 12, true);
    QFont body = sized(QGuiApplication::font(), 14);
    QFont time = sized(QGuiApplication::font(), 11);
    QFont icon = sized(QFont(AppTheme::iconFontFamily()), 11);
    QFont quoteSender = sized(QGuiApplication::font(), 11, true);
    QFont quote = sized(QGuiApplication::font(), 11);
    QFont fileName = [] {
        QFont font = sized(QGuiApplication::font(), 14);
        font.setWeight(QFont::DemiBold);
        return font;
    }();
    QFont fileSize = sized(QGuiApplication::font(), 11);
    QFont fileIcon = sized(QFont(AppTheme::iconFontFamily()), 22);
};

const CardFonts &fonts()
{
    // Built on the first call, so the application object and the theme's icon font must be ready
    // by then. A later change of the application's font does not reach the cards.
    static const CardFonts cardFonts;
    return cardFonts;
}

const QString kPinIcon = QStringLiteral("push_pin");
constexpr qreal kTimeSpacing = 3;
// The quote: a tinted box with a bar on its leading edge, its lines padded
// 10 px from the leading edge and 6 px from the top and bottom, and a gap
// below it.
constexpr qreal kQuoteGap = 6;
constexpr qreal kQuoteLead = 10;
constexpr qreal kQuoteTop = 6;
constexpr qreal kQuoteRadius = 6;
constexpr int kQuoteMaxLines = 2;
// The file row: the kind's icon in a tinted square, then the name and size.
constexpr qreal kFileIconSide = 40;
constexpr qreal kFileIconRadius = kFileIconSide * 0.22;
constexpr qreal kFileSpacing = 10;
constexpr qreal kFileSizeOpacity = 0.75;

// The widest line of `text` (each line break starts a line), as a text item
// measures its implicit width.
qreal naturalWidth(const QString &text, const QFont &font)
{
    // A QTextLayout breaks at QChar::LineSeparator and not at '\n', so the caller passes text that
    // has been through withLineSeparators().
    QTextLayout layout(text, font);
    layout.setTextOption(textItemOption(QTextOption::NoWrap));
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line takes in its text when it is given a width, so this must come before
        // naturalTextWidth(). The value, 16777216, is large enough not to limit the text.
        line.setLineWidth(qreal(1 << 24));
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

// Line breaks as a text item takes them: each starts a line.
QString withLineSeparators(QString text)
{
    // One character replaces one character, so the length and the positions in the text stay the
    // same. layOutQuote() relies on this when it compares line ends with the text's size.
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}
// Both colours are black with a low alpha: 0x24 is 36 of 255, about 14%, and the hairline's 0x12
// is 18 of 255, about 7%.
constexpr QRgb kShadowColour = 0x24000000;
constexpr QRgb kHairline = 0x12000000;

// The bubble's frame (shadow, fill and hairline border) drawn once per
// colour at the smallest size that holds its corners, then stretched to each bubble: copying its nine pieces
// costs far less than filling and stroking a rounded shape at every bubble.
//
// Nothing tall is stretched: the raster engine hands a scaled copy of more
// than about a hundred lines to its thread pool and waits for it, which costs
// more than the copy. The straight sides come from a tall strip of the
// frame's middle line, copied unscaled, and the middle is a plain fill.
class FramePieces
{
public:
    // With a radius of 12 this is 26: two corners of 12 and 2 px of straight edge between them,
    // which is the part that gets stretched.
    static constexpr int kSide = 2 * int(MessageCard::kRadius) + 2; // corners and a middle
    static constexpr int kShadowOffset = 1;
    static constexpr int kStrip = 256;

    struct Key
    {
        QRgb fill;
        qreal dpr;
        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.fill, key.dpr); }
    };

    struct Frame
    {
        QImage pieces;
        QImage sides; // kSide wide, kStrip tall: the middle line repeated
        QColor fill;
    };

    // Looks the frame up by colour and pixel ratio, drawing it on first use. The result is
    // returned by value because another thread may insert into the hash, and so move its entries,
    // once the lock is released; QImage shares its pixels, so the copy is cheap. Entries stay
    // cached for the life of the process.
    static Frame frame(QRgb fill, qreal dpr)
    {
        static QMutex mutex;
        static QHash<Key, Frame> frames;
        const Key key {fill, dpr};
        QMutexLocker lock(&mutex);
        Frame &frame = frames[key];
        // The lookup above inserts an empty frame for a new key, so null pieces mean that it has
        // yet to be drawn.
        if (frame.pieces.isNull()) {
            frame.pieces = draw(fill, dpr);
            frame.sides = sides(frame.pieces, dpr);
            frame.fill = QColor::fromRgba(fill);
        }
        return frame;
    }

    // Draws the top and bottom rows from the pieces, then the middle as a plain fill between two
    // side strips. For a 200 by 100 bubble at the origin, the columns meet at 0, 12, 188 and 200
    // and the rows at 0, 12, 88 and 101; the source meets at 0, 12, 14, 26 and 0, 12, 14, 27. The
    // corners are thus copied at their own size, and the top and bottom edges are stretched
    // sideways from 2 px to 176.
    static void paint(QPainter *painter, const QRectF &bubble, const Frame &frame)
    {
        const qreal dpr = frame.pieces.devicePixelRatio();
        const qreal r = MessageCard::kRadius;
        // Target columns and rows: corner, middle, corner (and the shadow row).
        const qreal xs[] = {bubble.left(), bubble.left() + r, bubble.right() - r, bubble.right()};
        const qreal ys[] = {
            bubble.top(), bubble.top() + r, bubble.bottom() - r, bubble.bottom() + kShadowOffset};
        const qreal sx[] = {0, r, kSide - r, qreal(kSide)};
        const qreal sy[] = {0, r, kSide - r, qreal(kSide + kShadowOffset)};
        // Steps over row 1, the middle, which is drawn below without tall scaled copies.
        for (int row = 0; row < 3; row += 2) {
            for (int column = 0; column < 3; ++column) {
                const QRectF target(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
                // In a bubble no wider than its two corners, 24 px, the middle column has no width
                // left and is skipped.
                if (target.width() <= 0 || target.height() <= 0)
                    continue;
                // The source rectangle is in the image's own pixels, while the target is in
                // logical ones, hence the factor dpr here and for the side strips.
                const QRectF source(QPointF(sx[column] * dpr, sy[row] * dpr),
                    QPointF(sx[column + 1] * dpr, sy[row + 1] * dpr));
                painter->drawImage(target, frame.pieces, source);
            }
        }
        const qreal top = ys[1];
        const qreal bottom = ys[2];
        if (bottom <= top)
            return;
        if (xs[2] > xs[1])
            painter->fillRect(QRectF(QPointF(xs[1], top), QPointF(xs[2], bottom)), frame.fill);
        // The last piece is cut to what remains: a middle of 600 px takes pieces of 256, 256 and
        // 88. Source and target shrink together, so the strip is not scaled.
        for (qreal y = top; y < bottom; y += kStrip) {
            const qreal height = std::min<qreal>(kStrip, bottom - y);
            for (int column = 0; column < 3; column += 2) {
                const QRectF target(QPointF(xs[column], y), QSizeF(xs[column + 1] - xs[column], height));
                if (target.width() <= 0)
                    continue;
                const QRectF source(
                    QPointF(sx[column] * dpr, 0), QSizeF((sx[column + 1] - sx[column]) * dpr, height * dpr));
                painter->drawImage(target, frame.sides, source);
            }
        }
    }

private:
    // The frame's middle line, repeated kStrip times.
    static QImage sides(const QImage &pieces, qreal dpr)
    {
        // The strip has the width and format of the pieces, so its scan lines are equally long and
        // a whole line can be copied as bytes.
        QImage strip(QSize(pieces.width(), int(std::ceil(kStrip * dpr))), pieces.format());
        strip.setDevicePixelRatio(dpr);
        // At a ratio of 1 this is row 13, between the corners that end at 12 and begin at 14. A
        // row within a corner would repeat its curve down the sides.
        const int middle = int(kSide * dpr / 2);
        const auto *line = pieces.constScanLine(middle);
        for (int y = 0; y < strip.height(); ++y)
            std::memcpy(strip.scanLine(y), line, size_t(pieces.bytesPerLine()));
        return strip;
    }

    static QImage draw(QRgb fill, qreal dpr)
    {
        QImage image(QSize(kSide, kSide + kShadowOffset) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bubble(0, 0, kSide, kSide);
        const qreal r = MessageCard::kRadius;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kShadowColour));
        // Painted before the bubble and one pixel lower, so that an opaque fill leaves just a thin
        // edge of it showing at the bottom.
        painter.drawRoundedRect(bubble.translated(0, kShadowOffset), r, r);
        painter.setBrush(QColor::fromRgba(fill));
        // The hairline lies inside the fill's edge, as a border does.
        constexpr qreal width = 0.5;
        painter.setPen(QPen(QColor::fromRgba(kHairline), width));
        // A pen is centred on its path. Moving the path in by half the width, 0.25, puts the
        // border's outer edge on the bubble's edge, and the radius shrinks by the same amount to
        // 11.75 to keep the curves concentric.
        const qreal half = width / 2;
        painter.drawRoundedRect(bubble.adjusted(half, half, -half, -half), r - half, r - half);
        return image;
    }
};

} // namespace

MessageCard::MessageCard(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

MessageCard::~MessageCard() = default;

// Adds to the marks instead of replacing them, so changes made while the card is held or
// incomplete are kept for the next layout. The signal comes after relayout(), so that a handler
// reading the layout sees the new values if a layout took place.
void MessageCard::changed(unsigned parts)
{
    m_dirty |= parts;
    relayout();
    Q_EMIT inputChanged();
}

void MessageCard::setPresenter(MessageBubblePresenter *presenter)
{
    if (m_presenter == presenter)
        return;
    // Drops the connections from the old presenter to this card, which would otherwise go on
    // triggering takePresentation(). Setting null leaves the last values on the card, since
    // takePresentation() then returns at once.
    if (m_presenter)
        disconnect(m_presenter, nullptr, this, nullptr);
    m_presenter = presenter;
    if (presenter) {
        connect(
            presenter, &MessageBubblePresenter::presentationChanged, this, &MessageCard::takePresentation);
        connect(presenter, &MessageBubblePresenter::heldChanged, this, &MessageCard::takePresentation);
        connect(presenter, &MessageBubblePresenter::inputChanged, this, &MessageCard::takePresentation);
    }
    takePresentation();
}

// Copies the presenter's state through the setters, which ignore equal values, so one handler can
// serve all three signals. The picture frame, maximum width, media size and file row switch are
// not taken from here and keep what their own setters gave them.
void MessageCard::takePresentation()
{
    if (!m_presenter)
        return;
    // The hold first: the changes below are then laid out once, when it ends.
    const bool held = m_presenter->held();
    if (held)
        setHeld(true);
    const bool textForm = m_presenter->form() == MessageBubblePresenter::Form::Text;
    if (m_textForm != textForm) {
        // Marked directly, without changed(): the layout follows with the next setter that finds a
        // change, or with the relayout() at the end.
        m_textForm = textForm;
        m_dirty |= Body | Geometry;
    }
    setMine(m_presenter->isMine());
    setSenderName(m_presenter->senderName());
    setText(m_presenter->content());
    setQuery(m_presenter->searchQuery());
    setTimeText(m_presenter->timeText());
    setPinned(m_presenter->showsPin());
    const bool showsQuote = m_presenter->showsQuote();
    // A hidden quote counts as empty strings, so changes to its text cause no layout until it is
    // shown.
    const QString quoteSender = showsQuote ? m_presenter->quoteSender() : QString();
    const QString quoteText = showsQuote ? m_presenter->quoteText() : QString();
    if (showsQuote != m_showsQuote || quoteSender != m_quoteSender || quoteText != m_quoteText) {
        m_showsQuote = showsQuote;
        m_quoteSender = quoteSender;
        m_quoteText = quoteText;
        changed(Quote | Geometry);
    }
    const QString sizeText = m_presenter->sizeText();
    if (m_presenter->fileName() != m_fileName || m_presenter->contentType() != m_contentType ||
        sizeText != m_sizeText) {
        m_fileName = m_presenter->fileName();
        m_contentType = m_presenter->contentType();
        m_sizeText = sizeText;
        changed(File | Geometry);
    }
    // If the card was held until now and the presenter has let go, this runs the one layout for
    // all the changes gathered above.
    setHeld(held);
    // Covers a change of form that no setter followed. It returns at once when nothing is marked
    // or the card is still held.
    relayout();
}

void MessageCard::setMine(bool mine)
{
    if (m_mine != mine) {
        m_mine = mine;
        // The name is marked because relayout() clears its mark without measuring it for an own
        // message. Without this, a card that turns from an own message into someone else's would
        // show an outdated name and width.
        changed(Name | Geometry);
        Q_EMIT framingChanged();
    }
}

void MessageCard::setSenderName(const QString &name)
{
    if (m_senderName != name) {
        m_senderName = name;
        changed(Name | Geometry);
    }
}

void MessageCard::setText(const QString &text)
{
    if (m_text != text) {
        m_text = text;
        changed(Body | Geometry);
    }
}

void MessageCard::setQuery(const QString &query)
{
    if (m_query != query) {
        m_query = query;
        // The search hits are shown in the text and in the file name, so both are laid out again;
        // the quote does not use the query.
        changed(Body | File | Geometry);
    }
}

void MessageCard::setTimeText(const QString &text)
{
    if (m_timeText != text) {
        m_timeText = text;
        changed(Time | Geometry);
    }
}

void MessageCard::setPinned(bool pinned)
{
    if (m_pinned != pinned) {
        m_pinned = pinned;
        changed(Time | Geometry);
    }
}

void MessageCard::setPictureFrame(bool frame)
{
    if (m_pictureFrame != frame) {
        m_pictureFrame = frame;
        // The padding decides the room of the lines.
        changed(Name | Body | Quote | File | Geometry);
        Q_EMIT framingChanged();
    }
}

void MessageCard::setMaxWidth(qreal width)
{
    // Compared with a tolerance, so that rounding noise in a bound width does not lay out all the
    // text again.
    if (!qFuzzyCompare(m_maxWidth, width)) {
        m_maxWidth = width;
        changed(Name | Body | Quote | File | Geometry);
        Q_EMIT framingChanged();
    }
}

void MessageCard::setMediaSize(const QSizeF &size)
{
    if (m_mediaSize != size) {
        m_mediaSize = size;
        // The picture's room affects where things go but no measured text, so the stored sizes are
        // reused.
        changed(Geometry);
    }
}

void MessageCard::setFileRow(bool shown)
{
    if (m_fileRow != shown) {
        m_fileRow = shown;
        changed(File | Geometry);
    }
}

void MessageCard::setHeld(bool held)
{
    if (m_held != held) {
        m_held = held;
        // Marks nothing new. Letting go runs the layout for what was marked during the hold, if
        // anything was; taking hold makes relayout() return early.
        changed(0);
    }
}

qreal MessageCard::inner() const
{
    // With a maximum of 520 this is 496 normally and 512 with a picture frame. It stops at 0 when
    // the padding exceeds the maximum.
    return std::max<qreal>(0, m_maxWidth - 2 * pad());
}

QColor MessageCard::fillColor() const
{
    return m_mine ? AppTheme::palette().ownBubble : QColor(Qt::white);
}

void MessageCard::componentComplete()
{
    // The base class must run first: until it has, isComponentComplete() is false and relayout()
    // would do nothing. All parts start out marked, so this first layout measures everything the
    // message shows.
    QQuickPaintedItem::componentComplete();
    relayout();
}

// Works in two steps: measures the marked parts, then places all the lines afresh from the stored
// sizes, since a change in one line moves those below it.
void MessageCard::relayout()
{
    // QML sets the inputs one by one, and a list sets a reused card's all at
    // once while it holds it: the card is laid out when they are all in.
    if (!isComponentComplete() || m_held || m_dirty == 0)
        return;
    const auto placed = [this] {
        return std::tuple(m_quoteY, m_mediaY, m_attachmentRect, m_bubble, m_hitCount);
    };
    // Taken before the parts are measured, because the hit count changes along with the body.
    const auto before = placed();
    const CardFonts &f = fonts();
    const bool showsName = !m_mine;
    if ((m_dirty & Name) && showsName) {
        const qreal room = std::max<qreal>(0, inner() - 2 * inset());
        const QSizeF natural = singleLineSize(m_senderName, f.name);
        m_shownName = natural.width() <= room
            ? m_senderName
            : QFontMetricsF(f.name).elidedText(m_senderName, Qt::ElideRight, room);
        // Rounded up so that the drawing rectangle is not a fraction too narrow, but kept within
        // the room. An elided name gets the whole room.
        m_nameWidth = std::min(std::ceil(natural.width()), room);
        m_nameHeight = natural.height();
    }
    if (m_dirty & Body) {
        // A null m_body is what tells the stacking below and paint() that there is no text. The
        // hit count goes back to 0 with it; hits in a file name are not counted.
        if (m_text.isEmpty() || !m_textForm) {
            m_body.reset();
            m_bodySize = QSizeF();
            m_hitCount = 0;
        } else {
            HighlightedLayout laid = layOutHighlighted({m_text, m_query, QString(), QColor(), f.body,
                QColor::fromRgba(HighlightText::kHitColour), 1.4, inner()});
            m_body = std::move(laid.layout);
            m_bodySize = laid.size;
            m_hitCount = laid.hitCount;
        }
    }
    // The quote and the file row keep within the lines, inset.
    const qreal indented = std::max<qreal>(0, inner() - 2 * inset());
    if (m_dirty & Quote)
        layOutQuote(indented);
    if (m_dirty & File)
        layOutFileRow(indented);
    if (m_dirty & Time) {
        const QSizeF time = singleLineSize(m_timeText, f.time);
        const QSizeF pin = m_pinned ? singleLineSize(kPinIcon, f.icon) : QSizeF();
        m_timeWidth = std::ceil(time.width());
        m_pinWidth = std::ceil(pin.width());
        m_timeRowHeight = std::max(time.height(), pin.height());
    }
    // Cleared before layoutChanged() is emitted, so that marks set by a handler in response are
    // not wiped out.
    m_dirty = 0;

    const bool hasQuote = m_showsQuote;
    const bool hasBody = m_body != nullptr;
    const bool hasFileRow = m_fileRow;
    const bool hasMedia = m_mediaSize.height() > 0 || hasFileRow;
    // An own message with nothing above its time row is a small bubble
    // holding the time alone.
    const bool timeOnly = !showsName && !hasQuote && !hasBody && !hasMedia;
    const qreal p = pad();
    const qreal in = inset();

    // For someone else's text message with a name 15 high, text 20 and time row 14, the name is at
    // 8, the text at 25 (8 + 15 + 2), the time row ends at 62 (45 + 3 + 14) and the bubble is 70
    // high. With the same time row, a bubble holding the time alone is 6 + 14 + 6 = 26 high.
    qreal y = m_pictureFrame ? 4 : timeOnly ? 6 : 8;
    qreal widest = 0;
    if (showsName) {
        m_nameY = y;
        y += m_nameHeight + (m_pictureFrame ? 4 : 2);
        widest = std::max(widest, m_nameWidth + in);
    }
    // Set with or without a quote, as mediaY is without a picture: it is then simply where the
    // next line starts.
    m_quoteY = y;
    if (hasQuote) {
        y += m_quoteBox.height() + kQuoteGap;
        widest = std::max(widest, m_quoteBox.width() + 2 * in);
    }
    m_bodyY = y;
    if (hasBody) {
        y += m_bodySize.height();
        widest = std::max(widest, m_bodySize.width());
    }
    m_mediaY = y;
    m_attachmentRect = QRectF();
    // The file row takes precedence over a picture's room when both are set. It starts at the
    // inset like the other lines, while a picture starts at the padding.
    if (hasFileRow) {
        m_attachmentRect = QRectF(QPointF(p + in, y), m_fileRowSize);
        y += m_fileRowSize.height();
        widest = std::max(widest, m_fileRowSize.width() + 2 * in);
    } else if (hasMedia) {
        m_attachmentRect = QRectF(QPointF(p, y), m_mediaSize);
        y += m_mediaSize.height();
        widest = std::max(widest, m_mediaSize.width());
    }
    const qreal timeRowWidth = m_timeWidth + (m_pinned ? m_pinWidth + kTimeSpacing : 0);
    y += m_timeRowHeight + (timeOnly ? 0 : m_pictureFrame ? 5 : 3);
    m_timeBottom = y;
    // The time row counts towards the width too, so a very short text still gets a bubble wide
    // enough for the time and pin.
    const qreal linesWidth = std::max(timeRowWidth + 2 * in, widest);
    y += m_pictureFrame ? 6 : timeOnly ? 6 : 8;

    // Whole pixels, so that the frame's pieces meet without a seam.
    const QSizeF bubble(std::ceil(std::min(m_maxWidth, linesWidth + 2 * p)), std::ceil(y));
    m_bubble = bubble;
    // One pixel more below for the shadow.
    setImplicitSize(bubble.width(), bubble.height() + 1);
    // Needed even when no size or place has changed, as new text of the same size or a new fill
    // must still be painted.
    update();
    if (placed() != before)
        Q_EMIT layoutChanged();
}

// Fits the box to the wider of the sender and the text, up to the given width, then lays the text
// out inside it. The old results are dropped first, so a quote that is no longer shown leaves
// nothing behind.
void MessageCard::layOutQuote(qreal width)
{
    m_quoteLines.reset();
    m_quoteTail.reset();
    m_quoteBox = QSizeF();
    if (!m_showsQuote)
        return;
    const CardFonts &f = fonts();
    const QString text = withLineSeparators(m_quoteText);
    const QSizeF sender = singleLineSize(m_quoteSender, f.quoteSender);
    // With a sender 80 wide and text 120.3 wide, the box is 140.3 rounded up to 141, leaving 121
    // for the lines. Rounding up keeps text that fits from wrapping over a fraction of a pixel.
    const qreal boxWidth =
        std::min(width, std::ceil(std::max(sender.width(), naturalWidth(text, f.quote)) + 2 * kQuoteLead));
    const qreal linesWidth = std::max<qreal>(0, boxWidth - 2 * kQuoteLead);
    m_quoteShownSender = sender.width() <= linesWidth
        ? m_quoteSender
        : QFontMetricsF(f.quoteSender).elidedText(m_quoteSender, Qt::ElideRight, linesWidth);
    m_quoteSenderHeight = sender.height();

    // Up to two lines; when more text follows, the last one shows the rest
    // of the text cut short with an ellipsis instead.
    auto lines = std::make_unique<QTextLayout>(text, f.quote);
    lines->setTextOption(textItemOption(QTextOption::WrapAtWordBoundaryOrAnywhere));
    qreal y = 0;
    QTextLine last;
    lines->beginLayout();
    for (int count = 0; count < kQuoteMaxLines; ++count) {
        QTextLine line = lines->createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it is set before the height is read
        // and before the next line is created.
        line.setLineWidth(linesWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        last = line;
    }
    lines->endLayout();
    m_quoteShownLines = lines->lineCount();
    // If the two lines cover characters 0 to 39 and 40 to 79 of a text of 100, then 80 is less
    // than 100, and the text from 40 on is elided to take the second line's place. Its line breaks
    // become spaces, as it must fit on one line.
    if (last.isValid() && last.textStart() + last.textLength() < text.size()) {
        QString rest = text.mid(last.textStart());
        rest.replace(QChar::LineSeparator, u' ');
        const QString elided = QFontMetricsF(f.quote).elidedText(rest, Qt::ElideRight, linesWidth);
        auto tail = std::make_unique<QTextLayout>(elided, f.quote);
        tail->setTextOption(textItemOption(QTextOption::NoWrap));
        tail->beginLayout();
        QTextLine line = tail->createLine();
        if (line.isValid()) {
            line.setLineWidth(linesWidth);
            // Takes the position of the line it replaces, so paintQuote() can draw both layouts
            // from the same origin.
            line.setPosition(last.position());
        }
        tail->endLayout();
        m_quoteTail = std::move(tail);
        // The replaced line stays in the layout but is left out of the count, or it would be
        // painted underneath the tail.
        --m_quoteShownLines;
    }
    m_quoteLines = std::move(lines);
    // The height of a replaced line is still in y, so the tail needs no extra room. With a sender
    // 14 high and lines of 27.2 in total, the box is 6 + 14 + 2 + 28 + 6 = 56 high.
    m_quoteBox = QSizeF(boxWidth, std::ceil(kQuoteTop + m_quoteSenderHeight + 2 + std::ceil(y) + kQuoteTop));
}

void MessageCard::layOutFileRow(qreal width)
{
    m_fileNameLines.reset();
    m_fileRowSize = QSizeF();
    if (!m_fileRow)
        return;
    const CardFonts &f = fonts();
    // The name gets what the icon and its gap leave, 446 of 496 for instance, and at least 1 so
    // that the width stays positive in a very narrow card.
    HighlightedLayout name = layOutHighlighted(
        {m_fileName, m_query, QString(), QColor(), f.fileName, QColor::fromRgba(HighlightText::kHitColour),
            1.0, std::max<qreal>(1, width - kFileIconSide - kFileSpacing)});
    m_fileNameLines = std::move(name.layout);
    m_fileNameSize = name.size;
    m_sizeTextSize = singleLineSize(m_sizeText, f.fileSize);
    // paintFileRow() repeats this sum to centre the column, so the two must change together. A
    // name 20 high and a size 14 high make 36, so the row keeps the icon's 40 and the column
    // starts 2 px down.
    const qreal columnHeight =
        m_fileNameSize.height() + (m_sizeText.isEmpty() ? 0 : 2 + m_sizeTextSize.height());
    const qreal columnWidth = std::max(m_fileNameSize.width(), std::ceil(m_sizeTextSize.width()));
    m_fileRowSize = QSizeF(kFileIconSide + kFileSpacing + columnWidth, std::max(kFileIconSide, columnHeight));
}

void MessageCard::paintQuote(QPainter *painter, const QPointF &at) const
{
    const CardFonts &f = fonts();
    const AppTheme &palette = AppTheme::palette();
    const QRectF box(at, m_quoteBox);
    QColor tint = palette.brandBlue;
    tint.setAlphaF(0.08f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(box, kQuoteRadius, kQuoteRadius);
    painter->fillRect(QRectF(box.topLeft(), QSizeF(2, box.height())), palette.brandBlue);
    painter->setBrush(Qt::NoBrush);
    const qreal linesWidth = std::max<qreal>(0, box.width() - 2 * kQuoteLead);
    painter->setPen(palette.darkBlue);
    drawSingleLine(painter,
        QRectF(box.left() + kQuoteLead, box.top() + kQuoteTop, linesWidth, m_quoteSenderHeight),
        m_quoteShownSender, f.quoteSender, Qt::AlignLeft | Qt::AlignTop);
    painter->setPen(palette.secondaryText);
    const QPointF lines(box.left() + kQuoteLead, box.top() + kQuoteTop + m_quoteSenderHeight + 2);
    // The lines can be missing here: m_showsQuote changes at once, while a held card has yet to
    // lay out its quote. The file name is checked for the same reason.
    for (int line = 0; m_quoteLines && line < m_quoteShownLines; ++line)
        m_quoteLines->lineAt(line).draw(painter, lines);
    if (m_quoteTail)
        m_quoteTail->draw(painter, lines);
}

void MessageCard::paintFileRow(QPainter *painter, const QPointF &at) const
{
    const CardFonts &f = fonts();
    const AppTheme &palette = AppTheme::palette();
    const message_format::FileType kind = message_format::fileTypeOf(m_fileName, m_contentType);
    const QColor kindColour = QColor::fromRgba(kind.color);
    const qreal rowHeight = m_fileRowSize.height();
    const QRectF icon(at.x(), at.y() + (rowHeight - kFileIconSide) / 2, kFileIconSide, kFileIconSide);
    QColor tint = kindColour;
    tint.setAlphaF(0.12f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(icon, kFileIconRadius, kFileIconRadius);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(kindColour);
    drawSingleLine(painter, icon, kind.icon, f.fileIcon);

    const qreal columnHeight =
        m_fileNameSize.height() + (m_sizeText.isEmpty() ? 0 : 2 + m_sizeTextSize.height());
    const QPointF column(icon.right() + kFileSpacing, at.y() + (rowHeight - columnHeight) / 2);
    painter->setPen(palette.text);
    if (m_fileNameLines)
        m_fileNameLines->draw(painter, column);
    if (!m_sizeText.isEmpty()) {
        // Multiplied into the painter's current opacity and restored afterwards, because paint()
        // goes on to draw the time row with the same painter.
        const qreal opacity = painter->opacity();
        painter->setOpacity(opacity * kFileSizeOpacity);
        drawSingleLine(painter,
            QRectF(QPointF(column.x(), column.y() + m_fileNameSize.height() + 2), m_sizeTextSize), m_sizeText,
            f.fileSize, Qt::AlignLeft | Qt::AlignTop);
        painter->setOpacity(opacity);
    }
}

void MessageCard::paint(QPainter *painter)
{
    const CardFonts &f = fonts();
    const AppTheme &palette = AppTheme::palette();
    // Takes off the pixel that relayout() added for the shadow, which FramePieces draws just below
    // this rectangle. An item with no height yet gives 0 and not -1.
    const QRectF bubble(0, 0, width(), std::max<qreal>(0, height() - 1));
    const qreal p = pad();
    const qreal in = inset();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The frame's pieces are copied pixel for pixel: a smoothed copy goes
    // through the raster engine's thread pool.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);

    // Taken from the device being painted on, so the cached frame has the resolution of the target
    // and its corners are copied without scaling.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    FramePieces::paint(painter, bubble, FramePieces::frame(fillColor().rgba(), dpr));

    if (!m_mine) {
        painter->setPen(palette.darkBlue);
        drawSingleLine(painter, QRectF(p + in, m_nameY, m_nameWidth, m_nameHeight), m_shownName, f.name,
            Qt::AlignLeft | Qt::AlignTop);
    }
    if (m_showsQuote)
        paintQuote(painter, QPointF(p + in, m_quoteY));
    if (m_body) {
        painter->setPen(palette.text);
        m_body->draw(painter, QPointF(p, m_bodyY));
    }
    if (m_fileRow)
        paintFileRow(painter, m_attachmentRect.topLeft());

    // The time row keeps to the trailing edge of the lines, at their bottom.
    const qreal right = width() - p - in;
    const qreal top = m_timeBottom - m_timeRowHeight;
    painter->setPen(palette.secondaryText);
    drawSingleLine(painter, QRectF(right - m_timeWidth, top, m_timeWidth, m_timeRowHeight), m_timeText,
        f.time, Qt::AlignLeft | Qt::AlignTop);
    if (m_pinned) {
        painter->setPen(palette.brandBlue);
        drawSingleLine(painter,
            QRectF(right - m_timeWidth - kTimeSpacing - m_pinWidth, top, m_pinWidth, m_timeRowHeight),
            kPinIcon, f.icon);
    }
}
