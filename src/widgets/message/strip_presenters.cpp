/*
 * Keeps a cached row count, first id and first preview in step with a list model, and prepares the
 * reply panel's text. Signals from the watched model lead to refresh(), which rereads the model,
 * compares it with the cache and emits only on a difference. The getters answer from that cache,
 * so they never touch the model.
 */
#include "strip_presenters.h"

#include "utils/message_format.h"

using namespace Qt::Literals::StringLiterals;

void PinnedBarPresenter::setModel(QAbstractItemModel *model)
{
    if (m_model == model)
        return;
    // Without this the previous model would go on triggering refresh(). On the first call the
    // handles are still empty, and disconnecting those does nothing.
    for (QMetaObject::Connection &c : m_connections)
        disconnect(c);
    m_model = model;
    if (model) {
        // Any change of the rows may change the count or the first row.
        auto *m = model;
        // The seven connections below fill m_connections exactly; an eighth needs a larger array.
        int i = 0;
        m_connections[i++] =
            connect(m, &QAbstractItemModel::rowsInserted, this, &PinnedBarPresenter::refresh);
        m_connections[i++] = connect(m, &QAbstractItemModel::rowsRemoved, this, &PinnedBarPresenter::refresh);
        m_connections[i++] = connect(m, &QAbstractItemModel::rowsMoved, this, &PinnedBarPresenter::refresh);
        m_connections[i++] = connect(m, &QAbstractItemModel::modelReset, this, &PinnedBarPresenter::refresh);
        m_connections[i++] =
            connect(m, &QAbstractItemModel::layoutChanged, this, &PinnedBarPresenter::refresh);
        m_connections[i++] = connect(m, &QAbstractItemModel::dataChanged, this, &PinnedBarPresenter::refresh);
        // A model that goes away leaves an empty bar; it is not read while it dies.
        m_connections[i++] = connect(m, &QObject::destroyed, this, [this] {
            m_model = nullptr;
            refresh();
        });
    }
    Q_EMIT modelChanged();
    refresh();
}

void PinnedBarPresenter::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
    Q_EMIT formChanged();
}

QString PinnedBarPresenter::title() const
{
    return message_format::pinnedTitle(m_count);
}

QString PinnedBarPresenter::toggleText() const
{
    // Tests showsList(), not m_expanded: an expanded bar with one message still offers "Xem tất
    // cả".
    return showsList() ? u"Thu gọn"_s : u"Xem tất cả"_s;
}

void PinnedBarPresenter::refresh()
{
    int count = 0;
    QString firstId;
    QString firstPreview;
    if (m_model) {
        count = m_model->rowCount();
        if (count > 0) {
            const QHash<int, QByteArray> roles = m_model->roleNames();
            const QModelIndex first = m_model->index(0, 0);
            // A role name the model lacks becomes role -1.
            firstId = m_model->data(first, roles.key("messageId", -1)).toString();
            firstPreview = m_model->data(first, roles.key("preview", -1)).toString();
        }
    }
    // A change further down the list alters none of the three values, so it ends here unannounced.
    if (count == m_count && firstId == m_firstId && firstPreview == m_firstPreview)
        return;
    // Both are derived from m_count, so they must be taken before it is overwritten. When
    // expanded, going from 2 rows to 1 turns both false and emits formChanged; going from 2 to 3
    // emits rowsChanged alone.
    const bool severalBefore = several();
    const bool listBefore = showsList();
    m_count = count;
    m_firstId = firstId;
    m_firstPreview = firstPreview;
    Q_EMIT rowsChanged();
    if (several() != severalBefore || showsList() != listBefore)
        Q_EMIT formChanged();
}

void ReplyPanelPresenter::setContent(const QString &v)
{
    if (m_content == v)
        return;
    m_content = v;
    Q_EMIT changed();
}

void ReplyPanelPresenter::setImageUrl(const QString &v)
{
    if (m_imageUrl == v)
        return;
    m_imageUrl = v;
    Q_EMIT changed();
}

QString ReplyPanelPresenter::text() const
{
    return message_format::replyPreview(m_content, !m_imageUrl.isEmpty());
}
