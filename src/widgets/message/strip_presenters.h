#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

// The C++ side of PinnedMessagesBar: the bar's one flag (expanded) and every
// text it draws. It reads a list model of pinned messages by role name
// ("messageId", "preview"), so it follows the chat's pinned list as it changes.
class PinnedBarPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    // More than one message: the count in the title and the toggle line.
    Q_PROPERTY(bool several READ several NOTIFY rowsChanged)
    // The list of every message is shown only with several messages.
    Q_PROPERTY(bool showsList READ showsList NOTIFY formChanged)
    Q_PROPERTY(QString title READ title NOTIFY rowsChanged)
    Q_PROPERTY(QString firstMessageId READ firstMessageId NOTIFY rowsChanged)
    Q_PROPERTY(QString firstPreview READ firstPreview NOTIFY rowsChanged)
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY formChanged)

public:
    using QObject::QObject;

    QAbstractItemModel *model() const { return m_model; }
    void setModel(QAbstractItemModel *model);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    int count() const { return m_count; }
    bool several() const { return m_count > 1; }
    bool showsList() const { return m_expanded && several(); }
    QString title() const;
    QString firstMessageId() const { return m_firstId; }
    QString firstPreview() const { return m_firstPreview; }
    QString toggleText() const;

    Q_INVOKABLE void toggle() { setExpanded(!m_expanded); }

Q_SIGNALS:
    void modelChanged();
    void expandedChanged();
    void rowsChanged();
    void formChanged();

private:
    void refresh();

    QPointer<QAbstractItemModel> m_model;
    QMetaObject::Connection m_connections[7];
    bool m_expanded = false;
    int m_count = 0;
    QString m_firstId;
    QString m_firstPreview;
};

// The texts of ReplyPanel for the message being answered.
class ReplyPanelPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
    Q_PROPERTY(QString imageUrl READ imageUrl WRITE setImageUrl NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool showsThumbnail READ showsThumbnail NOTIFY changed)

public:
    using QObject::QObject;
    QString content() const { return m_content; }
    void setContent(const QString &v);
    QString imageUrl() const { return m_imageUrl; }
    void setImageUrl(const QString &v);
    QString text() const;
    bool showsThumbnail() const { return !m_imageUrl.isEmpty(); }

Q_SIGNALS:
    void changed();

private:
    QString m_content;
    QString m_imageUrl;
};
