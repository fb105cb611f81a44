#pragma once

#include "quick_switcher.h"
#include "viewmodels/keyed_list_model.h"

#include <QQmlEngine>

// The quick switcher's rows. Each keystroke's new list is followed by key,
// so a row that stays keeps its delegate and only what changed is told.
class QuickSwitcherModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the quick switcher's controller")

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "conversation" or "contact"
        NameRole,
        DetailRole,
        AvatarUrlRole,
        IsGroupRole,
        AccessibleNameRole,
    };
    Q_ENUM(Role)

    explicit QuickSwitcherModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<quick_switcher::Entry> &entries() const { return m_rows; }
    void setEntries(const QList<quick_switcher::Entry> &entries);

private:
    static QList<int> changedRoles(const quick_switcher::Entry &a, const quick_switcher::Entry &b);

    QList<quick_switcher::Entry> m_rows;
};
