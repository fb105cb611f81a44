#include "emoji_set.h"

#include "emoji_catalog.h"
#include "theme.h"

#include <QFontDatabase>

QString EmojiSet::fontFamily()
{
    // Asking the font database goes to fontconfig, and every emoji text asks:
    // the answer is worked out once (the application's fonts are loaded
    // before the first screen).
    static const QString family = [] {
        const QStringList families = AppTheme::emojiFamilies();
        for (const QString &family : families) {
            if (QFontDatabase::hasFamily(family))
                return family;
        }
        return families.constFirst();
    }();
    return family;
}

QStringList EmojiSet::quickReactions()
{
    return EmojiCatalog::quickReactions();
}
