#pragma once

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QQuickItem>
#include <QString>

// The composer's message field (a TextArea or a TextField) as C++ drives it.
// Their classes are private to Qt Quick, so the field is reached through its
// meta-object: each property and method is looked up once, when the field is
// handed over, and an item that lacks one is refused there rather than
// misread at every keystroke.
class TextFieldHandle
{
public:
    // Holds `item`; false (and nothing held) when it is no text field.
    bool bind(QQuickItem *item);
    void reset() { bind(nullptr); }

    QQuickItem *item() const { return m_item; }
    explicit operator bool() const { return m_item; }

    QString text() const;
    void setText(const QString &text);
    int cursorPosition() const;
    void setCursorPosition(int position);
    // An input method is composing (the field shows preedit text).
    bool isComposing() const;
    int selectionStart() const;
    int selectionEnd() const;
    int length() const;
    // Puts `text` in place of the characters from `start` to `end`.
    void replace(int start, int end, const QString &text);
    // The field's text change signal, for QObject::connect.
    QMetaMethod textChangedSignal() const { return m_text.notifySignal(); }

private:
    QPointer<QQuickItem> m_item;
    QMetaProperty m_text;
    QMetaProperty m_cursor;
    QMetaProperty m_preedit;
    QMetaProperty m_selectionStart;
    QMetaProperty m_selectionEnd;
    QMetaProperty m_length;
    QMetaMethod m_remove;
    QMetaMethod m_insert;
};
