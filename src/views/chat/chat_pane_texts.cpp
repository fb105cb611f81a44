#include "chat_pane_texts.h"

namespace chat_pane {

QString dateSeparatorText(const QDateTime &sentAt, const QDateTime &now)
{
    const QDate day = sentAt.toLocalTime().date();
    const QDateTime localNow = now.toLocalTime();
    if (day == localNow.date())
        return kToday;
    // Exactly a day earlier rather than "date minus one": across a clock change
    // the two differ, and the former is what reads as yesterday here.
    if (day == localNow.addSecs(-24 * 60 * 60).date())
        return kYesterday;
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

bool startsNewDay(const QDateTime &previous, const QDateTime &current)
{
    return previous.toLocalTime().date() != current.toLocalTime().date();
}

QString memberCountText(int members)
{
    return QString::number(members) + kMembersSuffix;
}

SearchKey searchKeyAction(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return modifiers.testFlag(Qt::ShiftModifier) ? SearchKey::Newer : SearchKey::Older;
    case Qt::Key_Escape:
        return SearchKey::Close;
    default:
        return SearchKey::Ignore;
    }
}

bool isSearchShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    return key == Qt::Key_F && (held == Qt::ControlModifier || held == Qt::MetaModifier);
}

} // namespace chat_pane
