#include "theme.h"

#include "logging.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

namespace {
QString g_textFamily = u"Be Vietnam Pro"_s;
QString g_titleFamily = u"Oswald"_s;
} // namespace

void AppTheme::loadFonts()
{
    QDirIterator it(u":/qt/qml/VeskChat/assets/fonts"_s, {u"*.ttf"_s});
    while (it.hasNext()) {
        const QString path = it.next();
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qCWarning(lcChat).noquote() << "Could not load font" << path;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (path.contains(u"Oswald"_s) && !families.isEmpty())
            g_titleFamily = families.constFirst();
        else if (path.contains(u"BeVietnamPro"_s) && !families.isEmpty())
            g_textFamily = families.constFirst();
    }
    QFont font(g_textFamily);
    font.setFamilies(QStringList {g_textFamily} + emojiFamilies());
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

QString AppTheme::fontFamily()
{
    return g_textFamily;
}

QString AppTheme::titleFontFamily()
{
    return g_titleFamily;
}

QStringList AppTheme::emojiFamilies()
{
    // Noto Color Emoji (CBDT bitmaps) renders in Qt 6.4 on Linux; Windows has
    // Segoe UI Emoji built in.
    return {u"Noto Color Emoji"_s, u"Segoe UI Emoji"_s};
}
