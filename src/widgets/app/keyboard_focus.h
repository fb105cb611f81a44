#pragma once

#include <QObject>
#include <QQmlEngine>

// Whether the focus mark is drawn: while the keyboard is what the user last
// used. A press of the pointer hides it (a clicked field needs no ring, the
// caret shows), the next key shows it again, wherever the focus sits. Qt's
// own visualFocus knows only how a Control got its focus, not a list row the
// arrows made current, so the rows and the controls follow this one rule.
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);
    ~KeyboardFocus() override;

    bool isShown() const { return m_shown; }

    // The keys that open the menu of what has the focus, as a right click
    // would: the Menu key, or Shift+F10 on keyboards without one.
    static bool menuKey(int key, Qt::KeyboardModifiers modifiers);
    Q_INVOKABLE bool isMenuKey(int key, int modifiers) const
    {
        return menuKey(key, Qt::KeyboardModifiers(modifiers));
    }

Q_SIGNALS:
    void shownChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setShown(bool shown);

    bool m_shown = false;
};
