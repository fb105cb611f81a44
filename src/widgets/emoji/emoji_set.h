#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// What QML needs to draw emoji outside the picker's grid: the colour emoji
// family and the quick reactions.
class EmojiSet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The first colour emoji family installed (AppTheme::emojiFamilies()).
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    // The quick reactions, in the order shown; these exact strings are sent.
    Q_PROPERTY(QStringList quickReactions READ quickReactions CONSTANT)

public:
    using QObject::QObject;

    static QString fontFamily();
    static QStringList quickReactions();
};
