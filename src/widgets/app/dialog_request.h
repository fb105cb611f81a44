#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

// One question put to the user in a modal dialog. Each kind of dialog has its
// own subclass carrying what it shows and what the user answered, and names
// the QML file that draws it, so a new dialog brings its own class and file
// and the DialogHost needs no change.
class DialogRequest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Dialog requests are made by C++")
    // The QML file that draws this request; the host loads it with `request` set.
    Q_PROPERTY(QUrl view READ view CONSTANT)

public:
    QUrl view() const { return m_view; }
    bool isAnswered() const { return m_answered; }
    // True when the user confirmed; false after "Hủy", a click beside the
    // dialog, Escape or a dismissal by the application.
    bool isAccepted() const { return m_accepted; }

    // The cancel answer; nothing happens once the request is answered.
    Q_INVOKABLE void reject() { finish(false); }

Q_SIGNALS:
    // Emitted once, when the request gets its answer.
    void finished();

protected:
    DialogRequest(QUrl view, QObject *parent);
    // Records the answer; the first answer wins.
    bool finish(bool accepted);

private:
    const QUrl m_view;
    bool m_answered = false;
    bool m_accepted = false;
};
