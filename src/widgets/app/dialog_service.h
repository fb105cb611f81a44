#pragma once

#include "widgets/app/forward_candidates_model.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <optional>

// Modal dialogs asked for by C++ (screen controllers) and drawn by the
// DialogHost in QML. One dialog at a time: asking for another while one is
// open dismisses the first (its caller gets the cancel answer).
class DialogService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "", "confirm", "textInput" or "forward": which dialog the host shows.
    Q_PROPERTY(QString kind READ kind NOTIFY requestChanged)
    Q_PROPERTY(QString title READ title NOTIFY requestChanged)
    Q_PROPERTY(QString message READ message NOTIFY requestChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY requestChanged)
    Q_PROPERTY(bool danger READ danger NOTIFY requestChanged)
    Q_PROPERTY(QString initialText READ initialText NOTIFY requestChanged)
    Q_PROPERTY(int maxLines READ maxLines NOTIFY requestChanged)
    Q_PROPERTY(ForwardCandidatesModel *forwardCandidates READ forwardCandidates CONSTANT)

public:
    // No default argument: QML must reach the shared instance through create().
    explicit DialogService(QObject *parent);
    static DialogService *instance();
    static DialogService *create(QQmlEngine *, QJSEngine *);

    // True when the user confirmed; false on "Hủy" or a click beside the dialog.
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel, bool danger = false);
    // The text as typed (not trimmed) on "Lưu"; absent on cancel or dismissal.
    QCoro::Task<std::optional<QString>> textInput(QString initialText, QString title, int maxLines = 1);

    // The chosen conversation; absent on "Hủy" or dismissal.
    QCoro::Task<ConversationPtr> forward(QList<ConversationPtr> candidates);

    // Called by the host when the dialog closes.
    Q_INVOKABLE void accept(const QString &text = QString());
    Q_INVOKABLE void reject();
    // The forward dialog's row was clicked.
    Q_INVOKABLE void chooseForwardRow(int row);
    ForwardCandidatesModel *forwardCandidates() { return &m_candidates; }

    QString kind() const { return m_kind; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString confirmLabel() const { return m_confirmLabel; }
    bool danger() const { return m_danger; }
    QString initialText() const { return m_initialText; }
    int maxLines() const { return m_maxLines; }

Q_SIGNALS:
    void requestChanged();
    // Internal: the answer to request `id`.
    void answered(quint64 id, bool accepted, const QString &text);

private:
    quint64 open(const QString &kind);
    QCoro::Task<std::pair<bool, QString>> answerFor(quint64 id);

    quint64 m_current = 0;
    QString m_kind;
    QString m_title;
    QString m_message;
    QString m_confirmLabel;
    bool m_danger = false;
    QString m_initialText;
    int m_maxLines = 1;
    ForwardCandidatesModel m_candidates;
    ConversationPtr m_chosen;
};
