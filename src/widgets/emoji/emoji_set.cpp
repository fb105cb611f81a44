#include "emoji_set.h"

#include "emoji_catalog.h"
#include "theme.h"

#include <QFontDatabase>

QString EmojiSet::fontFamily()
{
    const QStringList families = AppTheme::emojiFamilies();
    for (const QString &family : families) {
        if (QFontDatabase::hasFamily(family))
            return family;
    }
    return families.constFirst();
}

QStringList EmojiSet::quickReactions()
{
    return EmojiCatalog::quickReactions();
}
