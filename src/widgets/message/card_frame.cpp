#include "card_pieces.h"

#include "theme.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace card {

namespace {

QFont sized(QFont font, int pixelSize, bool bold = false)
{
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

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
    static constexpr int kSide = 2 * int(kRadius) + 2; // corners and a middle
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

    static Frame frame(QRgb fill, qreal dpr)
    {
        static QMutex mutex;
        static QHash<Key, Frame> frames;
        const Key key {fill, dpr};
        QMutexLocker lock(&mutex);
        Frame &frame = frames[key];
        if (frame.pieces.isNull()) {
            frame.pieces = draw(fill, dpr);
            frame.sides = sides(frame.pieces, dpr);
            frame.fill = QColor::fromRgba(fill);
        }
        return frame;
    }

    static void paint(QPainter *painter, const QRectF &bubble, const Frame &frame)
    {
        const qreal dpr = frame.pieces.devicePixelRatio();
        const qreal r = kRadius;
        // Target columns and rows: corner, middle, corner (and the shadow row).
        const qreal xs[] = {bubble.left(), bubble.left() + r, bubble.right() - r, bubble.right()};
        const qreal ys[] = {
            bubble.top(), bubble.top() + r, bubble.bottom() - r, bubble.bottom() + kShadowOffset};
        const qreal sx[] = {0, r, kSide - r, qreal(kSide)};
        const qreal sy[] = {0, r, kSide - r, qreal(kSide + kShadowOffset)};
        for (int row = 0; row < 3; row += 2) {
            for (int column = 0; column < 3; ++column) {
                const QRectF target(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
                if (target.width() <= 0 || target.height() <= 0)
                    continue;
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
        QImage strip(QSize(pieces.width(), int(std::ceil(kStrip * dpr))), pieces.format());
        strip.setDevicePixelRatio(dpr);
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
        const qreal r = kRadius;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kShadowColour));
        painter.drawRoundedRect(bubble.translated(0, kShadowOffset), r, r);
        painter.setBrush(QColor::fromRgba(fill));
        // The hairline lies inside the fill's edge, as a border does.
        constexpr qreal width = 0.5;
        painter.setPen(QPen(QColor::fromRgba(kHairline), width));
        const qreal half = width / 2;
        painter.drawRoundedRect(bubble.adjusted(half, half, -half, -half), r - half, r - half);
        return image;
    }
};

} // namespace

const Fonts &fonts()
{
    static const Fonts cardFonts = [] {
        const QFont app = QGuiApplication::font();
        const QFont icons(AppTheme::iconFontFamily());
        Fonts f;
        f.name = sized(app, 12, true);
        f.body = sized(app, 14);
        f.time = sized(app, 11);
        f.icon = sized(icons, 11);
        f.quoteSender = sized(app, 11, true);
        f.quote = sized(app, 11);
        f.fileName = sized(app, 14);
        f.fileName.setWeight(QFont::DemiBold);
        f.fileSize = sized(app, 11);
        f.fileIcon = sized(icons, 22);
        return f;
    }();
    return cardFonts;
}

void paintFrame(QPainter *painter, const QRectF &bubble, QRgb fill)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    FramePieces::paint(painter, bubble, FramePieces::frame(fill, dpr));
}

} // namespace card
