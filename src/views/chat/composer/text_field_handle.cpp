/*
 * Looks up an item's properties and methods by name, then reads, writes and invokes through what
 * it found. bind() either fills the whole handle or leaves it empty, so the accessors need to test
 * only the item pointer. That pointer clears itself when the item is destroyed; from then on reads
 * give an empty string, 0 or false, and writes do nothing.
 */
#include "text_field_handle.h"

#include "logging.h"

namespace {

QMetaProperty propertyOf(const QMetaObject *meta, const char *name)
{
    const int index = meta->indexOfProperty(name);
    return index < 0 ? QMetaProperty() : meta->property(index);
}

QMetaMethod methodOf(const QMetaObject *meta, const char *signature)
{
    const int index = meta->indexOfMethod(signature);
    return index < 0 ? QMetaMethod() : meta->method(index);
}

} // namespace

bool TextFieldHandle::bind(QQuickItem *item)
{
    *this = TextFieldHandle();
    if (!item)
        return false;
    const QMetaObject *meta = item->metaObject();
    // Filled aside and copied over only when complete: a refused item leaves the empty handle
    // assigned above, not half of one.
    TextFieldHandle bound;
    bound.m_text = propertyOf(meta, "text");
    bound.m_cursor = propertyOf(meta, "cursorPosition");
    bound.m_preedit = propertyOf(meta, "preeditText");
    bound.m_selectionStart = propertyOf(meta, "selectionStart");
    bound.m_selectionEnd = propertyOf(meta, "selectionEnd");
    bound.m_length = propertyOf(meta, "length");
    // indexOfMethod() matches the normalized signature, without spaces and with QString for a
    // const reference. Spelled otherwise, the lookup fails and bind() refuses the item.
    bound.m_remove = methodOf(meta, "remove(int,int)");
    bound.m_insert = methodOf(meta, "insert(int,QString)");
    const bool complete = bound.m_text.isWritable() && bound.m_text.hasNotifySignal() &&
        bound.m_cursor.isWritable() && bound.m_preedit.isReadable() && bound.m_selectionStart.isReadable() &&
        bound.m_selectionEnd.isReadable() && bound.m_length.isReadable() && bound.m_remove.isValid() &&
        bound.m_insert.isValid();
    if (!complete) {
        qCWarning(lcChat) << "not a text field:" << item;
        return false;
    }
    bound.m_item = item;
    *this = bound;
    return true;
}

QString TextFieldHandle::text() const
{
    return m_item ? m_text.read(m_item).toString() : QString();
}

void TextFieldHandle::setText(const QString &text)
{
    if (m_item)
        m_text.write(m_item, text);
}

int TextFieldHandle::cursorPosition() const
{
    return m_item ? m_cursor.read(m_item).toInt() : 0;
}

void TextFieldHandle::setCursorPosition(int position)
{
    if (m_item)
        m_cursor.write(m_item, position);
}

bool TextFieldHandle::isComposing() const
{
    return m_item && !m_preedit.read(m_item).toString().isEmpty();
}

int TextFieldHandle::selectionStart() const
{
    return m_item ? m_selectionStart.read(m_item).toInt() : 0;
}

int TextFieldHandle::selectionEnd() const
{
    return m_item ? m_selectionEnd.read(m_item).toInt() : 0;
}

int TextFieldHandle::length() const
{
    return m_item ? m_length.read(m_item).toInt() : 0;
}

void TextFieldHandle::replace(int start, int end, const QString &text)
{
    if (!m_item)
        return;
    // Removal goes first, while both positions still refer to the old text. "abcdef" with 2, 4 and
    // "X" becomes "abef", then "abXef".
    m_remove.invoke(m_item, Q_ARG(int, start), Q_ARG(int, end));
    m_insert.invoke(m_item, Q_ARG(int, start), Q_ARG(QString, text));
}
