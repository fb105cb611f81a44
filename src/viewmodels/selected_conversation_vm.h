/*
 * Keeps one optional id and signals when it changes; QML, which sees a plain string, reads a
 * missing id as an empty one.
 */
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>

// The id of the conversation shown in the desktop chat pane, written by the
// home layout.
class SelectedConversationVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)

public:
    using QObject::QObject;
    std::optional<QString> value() const { return m_value; }
    QString conversationId() const { return m_value.value_or(QString()); }
    void setValue(std::optional<QString> value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }
    // The inverse of conversationId(): an empty string from QML is stored as no value, so value()
    // does not report a selection with an empty id.
    void setConversationId(const QString &id) { setValue(id.isEmpty() ? std::nullopt : std::optional(id)); }
    Q_INVOKABLE void clear() { setValue(std::nullopt); }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_value;
};
