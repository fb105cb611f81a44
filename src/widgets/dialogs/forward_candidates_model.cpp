/*
 * Narrows a list of conversations to those that match a search text and serves them as rows. m_all
 * keeps the candidates, and rebuild() derives m_shown from it when the candidates or the search
 * change. Row numbers refer to m_shown, so a row kept across a rebuild may mean another
 * conversation.
 */
#include "widgets/dialogs/forward_candidates_model.h"

bool ForwardCandidatesModel::matches(const ConversationDto &conversation, const QString &search)
{
    // An empty search matches any unlocked name, and " AN " matches "Lan".
    return !conversation.isLocked && conversation.name.toLower().contains(search.trimmed().toLower());
}

void ForwardCandidatesModel::setCandidates(QList<ConversationPtr> candidates)
{
    m_all = std::move(candidates);
    m_search.clear();
    rebuild();
}

ConversationPtr ForwardCandidatesModel::at(int row) const
{
    // An invalid index has row -1, so data() relies on this null as well.
    return row >= 0 && row < m_shown.size() ? m_shown.at(row) : nullptr;
}

void ForwardCandidatesModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
    rebuild();
}

void ForwardCandidatesModel::rebuild()
{
    // Every keystroke rebuilds the list; the dialog is small and short-lived.
    beginResetModel();
    m_shown.clear();
    for (const ConversationPtr &c : std::as_const(m_all)) {
        // Null entries are dropped, so a row in range has a conversation.
        if (c && matches(*c, m_search))
            m_shown.append(c);
    }
    endResetModel();
    // Follows the reset, so a reader of count gets the new number.
    Q_EMIT countChanged();
}

int ForwardCandidatesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant ForwardCandidatesModel::data(const QModelIndex &index, int role) const
{
    const ConversationPtr c = at(index.row());
    if (!c)
        return {};
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return c->name;
    case AvatarUrlRole:
        return c->avatarUrl;
    case IdRole:
        return c->id;
    }
    return {};
}

QHash<int, QByteArray> ForwardCandidatesModel::roleNames() const
{
    return {{NameRole, "name"}, {AvatarUrlRole, "avatarUrl"}, {IdRole, "conversationId"}};
}
