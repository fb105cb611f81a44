#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>

#include "emoji_recents.h"

// The emoji grid of the picker: the recent emoji, one group of the catalog,
// or the matches of a search, with the chosen skin tone applied to every
// emoji that has tones. Category 0 is the recent tab; 1.. are the catalog's
// groups in order.
class EmojiPickerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(EmojiRecents *recents READ recents WRITE setRecents NOTIFY recentsChanged)
    // Icon names of the category tabs, the recent tab first.
    Q_PROPERTY(QStringList categoryIcons READ categoryIcons CONSTANT)
    // What a screen reader calls each tab, in the order of categoryIcons.
    Q_PROPERTY(QStringList categoryNames READ categoryNames CONSTANT)
    Q_PROPERTY(int category READ category WRITE setCategory NOTIFY viewChanged)
    // While true the grid shows the matches of searchText instead of a category.
    Q_PROPERTY(bool searching READ searching WRITE setSearching NOTIFY viewChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY viewChanged)
    Q_PROPERTY(int count READ count NOTIFY viewChanged)
    // What an empty grid says (the empty recent tab), else empty.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY viewChanged)
    Q_PROPERTY(int skinTone READ skinTone WRITE setSkinTone NOTIFY skinToneChanged)
    // A raised hand in no tone, then in each of the five tones.
    Q_PROPERTY(QStringList toneSamples READ toneSamples CONSTANT)

public:
    enum Role { EmojiRole = Qt::UserRole + 1, NameRole, HasTonesRole };

    explicit EmojiPickerModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    EmojiRecents *recents() const { return m_recents; }
    void setRecents(EmojiRecents *recents);
    QStringList categoryIcons() const;
    QStringList categoryNames() const;
    int category() const { return m_category; }
    void setCategory(int category);
    bool searching() const { return m_searching; }
    void setSearching(bool searching);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    int count() const { return int(m_rows.size()); }
    QString emptyText() const;
    int skinTone() const;
    void setSkinTone(int tone);
    QStringList toneSamples() const;

    // The state of a picker that has just opened: the recent tab, read
    // afresh, and no search.
    Q_INVOKABLE void showRecent();
    // The emoji of `row` as shown (with the tone), recorded as recent; empty
    // for a row that does not exist. The recent tab keeps its order until it
    // is shown again, so the grid does not move under the pointer.
    Q_INVOKABLE QString choose(int row);
    // Chooses `row` and puts its emoji into `field` (a TextArea, TextField or
    // TextEdit) at the cursor, replacing the selection, with the cursor after
    // it. Returns the emoji inserted, or empty when nothing was.
    Q_INVOKABLE QString insertInto(QObject *field, int row);

Q_SIGNALS:
    void recentsChanged();
    void viewChanged();
    void skinToneChanged();

private:
    struct Row
    {
        int entry = -1; // catalog entry, or -1 for a recent emoji shown as stored
        QString emoji; // the recent emoji as stored
    };
    QString emojiOf(const Row &row) const;
    void rebuild();

    QPointer<EmojiRecents> m_recents;
    int m_localTone = 0; // without a recents store
    int m_category = 0;
    bool m_searching = false;
    QString m_searchText;
    QList<Row> m_rows;
};
