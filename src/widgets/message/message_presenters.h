/*
 * Lets QML turn plain strings into what an icon or an avatar shows. The inputs are writable
 * properties, the results read-only ones, and a single signal per type ties them together.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// The kind of a file for FileTypeIcon: its colour and icon.
class FileTypePresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY changed)
    Q_PROPERTY(QString contentType READ contentType WRITE setContentType NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)

public:
    using QObject::QObject;
    QString fileName() const { return m_fileName; }
    QString contentType() const { return m_contentType; }
    void setFileName(const QString &v);
    void setContentType(const QString &v);
    QColor color() const;
    QString icon() const;

Q_SIGNALS:
    // Shared by all four properties: colour and icon depend on both inputs, so setting either
    // input makes bindings on the results read them again.
    void changed();

private:
    QString m_fileName;
    QString m_contentType;
};

// The letter UserAvatar shows for a name.
class AvatarPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)

public:
    using QObject::QObject;
    QString name() const { return m_name; }
    void setName(const QString &v);
    QString initial() const;

Q_SIGNALS:
    void changed();

private:
    // The only state; initial has no setter and changes through the name alone.
    QString m_name;
};
