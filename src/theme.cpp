#include "theme.h"

#include "logging.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

namespace {
QString g_textFamily = u"Be Vietnam Pro"_s;
QString g_titleFamily = u"Oswald"_s;
QString g_iconFamily = u"Material Icons Outlined"_s;
} // namespace

void AppTheme::loadFonts()
{
    QDirIterator it(u":/qt/qml/VeskChat/assets/fonts"_s, {u"*.ttf"_s, u"*.woff"_s});
    while (it.hasNext()) {
        const QString path = it.next();
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qCWarning(lcChat).noquote() << "Could not load font" << path;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            continue;
        if (path.contains(u"MaterialIcons"_s))
            g_iconFamily = families.constFirst();
        else if (path.contains(u"Oswald"_s))
            g_titleFamily = families.constFirst();
        else if (path.contains(u"BeVietnamPro"_s))
            g_textFamily = families.constFirst();
    }
    // A font that names only the text family (`font.family` in QML replaces
    // the whole family list) still finds the colour emoji through the
    // substitution table, before the system's monochrome fallbacks.
    QFont::insertSubstitutions(g_textFamily, emojiFamilies());
    QFont font(g_textFamily);
    font.setFamilies(QStringList {g_textFamily} + emojiFamilies());
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

const AppTheme &AppTheme::palette()
{
    static const AppTheme colours;
    return colours;
}

QString AppTheme::fontFamily()
{
    return g_textFamily;
}

QString AppTheme::titleFontFamily()
{
    return g_titleFamily;
}

QString AppTheme::iconFontFamily()
{
    return g_iconFamily;
}

QStringList AppTheme::emojiFamilies()
{
    // Noto Color Emoji (CBDT bitmaps) renders in Qt 6.4 on Linux; Windows has
    // Segoe UI Emoji built in.
    return {u"Noto Color Emoji"_s, u"Segoe UI Emoji"_s};
}
