#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>
#include <optional>

// One entry of a ContextMenuRegion's menu, as C++ hands it to QML: the icon
// in front, the label after it, both drawn in `color` when one is given (the
// red of the destructive entries). Choosing the entry reports `id` to
// whoever opened the menu. A menu built in QML may give an entry an `action`
// function instead.
inline QVariantMap contextMenuItem(
    const QString &icon, const QString &label, const QString &id, std::optional<QColor> color = {})
{
    QVariantMap item {
        {QStringLiteral("icon"), icon}, {QStringLiteral("text"), label}, {QStringLiteral("id"), id}};
    if (color)
        item.insert(QStringLiteral("color"), *color);
    return item;
}
