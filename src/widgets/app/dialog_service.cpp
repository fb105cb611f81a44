#include "widgets/app/dialog_service.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

DialogService::DialogService(QObject *parent)
    : QObject(parent)
{ }

DialogService *DialogService::instance()
{
    static DialogService *service = new DialogService(QCoreApplication::instance());
    return service;
}

DialogService *DialogService::create(QQmlEngine *, QJSEngine *)
{
    DialogService *service = instance();
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

quint64 DialogService::open(const QString &kind)
{
    if (m_current != 0)
        reject(); // the dialog on screen gives way to the new one
    m_kind = kind;
    return ++m_current;
}

QCoro::Task<std::pair<bool, QString>> DialogService::answerFor(quint64 id)
{
    QPointer<DialogService> self(this);
    while (self) {
        const auto [answerId, accepted, text] = co_await qCoro(this, &DialogService::answered);
        if (answerId == id)
            co_return std::pair {accepted, text};
    }
    co_return std::pair {false, QString()};
}

QCoro::Task<bool> DialogService::confirm(QString title, QString message, QString confirmLabel, bool danger)
{
    const quint64 id = open(u"confirm"_s);
    m_title = std::move(title);
    m_message = std::move(message);
    m_confirmLabel = std::move(confirmLabel);
    m_danger = danger;
    Q_EMIT requestChanged();
    const auto [accepted, text] = co_await answerFor(id);
    co_return accepted;
}

QCoro::Task<std::optional<QString>> DialogService::textInput(QString initialText, QString title, int maxLines)
{
    const quint64 id = open(u"textInput"_s);
    m_title = std::move(title);
    m_initialText = std::move(initialText);
    m_maxLines = std::max(1, maxLines);
    m_message.clear();
    m_confirmLabel = u"Lưu"_s;
    m_danger = false;
    Q_EMIT requestChanged();
    const auto [accepted, text] = co_await answerFor(id);
    if (!accepted)
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<ConversationPtr> DialogService::forward(QList<ConversationPtr> candidates)
{
    const quint64 id = open(u"forward"_s);
    m_title = u"Chuyển tiếp tới"_s;
    m_candidates.setCandidates(std::move(candidates));
    m_chosen.reset();
    Q_EMIT requestChanged();
    const auto [accepted, text] = co_await answerFor(id);
    if (!accepted)
        co_return ConversationPtr();
    co_return std::exchange(m_chosen, ConversationPtr());
}

void DialogService::chooseForwardRow(int row)
{
    if (m_kind != u"forward"_s)
        return;
    m_chosen = m_candidates.at(row);
    if (m_chosen)
        accept();
}

void DialogService::accept(const QString &text)
{
    if (m_kind.isEmpty())
        return;
    const quint64 id = m_current;
    m_kind.clear();
    Q_EMIT requestChanged();
    Q_EMIT answered(id, true, text);
}

void DialogService::reject()
{
    if (m_kind.isEmpty())
        return;
    const quint64 id = m_current;
    m_kind.clear();
    Q_EMIT requestChanged();
    Q_EMIT answered(id, false, QString());
}
