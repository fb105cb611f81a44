/*
 * Feeds the picker's grid from a single row list, which rebuild() fills from the recent emoji, one
 * catalog group or a search. The setters change the tab, the search flag or the search text, and
 * rebuild() turns that state into rows and signals the change. Rows do not hold the skin tone:
 * emojiOf() applies it each time a row is read, so a new tone needs only dataChanged, not new
 * rows. The recents are read only inside rebuild(), so recording a choice leaves the shown rows
 * alone.
 */
#include "emoji_picker_model.h"

#include "emoji_catalog.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A category's tab: its icon and the name a screen reader says for it.
struct GroupLook
{
    QString icon;
    QString name;
};

// The keys must equal the catalog's group names character for character, since the lookup is by
// the whole name.
GroupLook groupLook(const QString &group)
{
    static const QHash<QString, GroupLook> looks {
        {u"Smileys & Emotion"_s, {u"emoji_emotions"_s, u"Mặt cười và cảm xúc"_s}},
        {u"People & Body"_s, {u"emoji_people"_s, u"Con người"_s}},
        {u"Animals & Nature"_s, {u"emoji_nature"_s, u"Động vật và thiên nhiên"_s}},
        {u"Food & Drink"_s, {u"emoji_food_beverage"_s, u"Đồ ăn và thức uống"_s}},
        {u"Travel & Places"_s, {u"emoji_transportation"_s, u"Du lịch và địa điểm"_s}},
        {u"Activities"_s, {u"emoji_events"_s, u"Hoạt động"_s}},
        {u"Objects"_s, {u"emoji_objects"_s, u"Đồ vật"_s}},
        {u"Symbols"_s, {u"emoji_symbols"_s, u"Ký hiệu"_s}},
        {u"Flags"_s, {u"emoji_flags"_s, u"Cờ"_s}},
    };
    // An unknown group still gets a tab, under its own name, so the icon and name lists keep one
    // item for each group.
    return looks.value(group, GroupLook {u"category"_s, group});
}

} // namespace

EmojiPickerModel::EmojiPickerModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int EmojiPickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString EmojiPickerModel::emojiOf(const Row &row) const
{
    // A recent emoji keeps the tone it was stored with; the current tone applies only to catalog
    // rows. Entry 0 is a valid index, hence the test for below zero.
    if (row.entry < 0)
        return row.emoji;
    return EmojiCatalog::shared().entries()[row.entry].withTone(skinTone());
}

QVariant EmojiPickerModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    const auto &entries = EmojiCatalog::shared().entries();
    // A recent row carries no entry, so it is looked up by its text, toned forms included. One the
    // catalog does not know stays at -1 and gets an empty name.
    const int entry = row.entry >= 0 ? row.entry : EmojiCatalog::shared().indexOf(row.emoji);
    switch (role) {
    case EmojiRole:
        return emojiOf(row);
    case NameRole:
        return entry >= 0 ? entries[entry].name : QString();
    case HasTonesRole:
        // Tests row.entry, not the looked-up entry: a recent row reports no tones because
        // emojiOf() would not change its tone.
        return row.entry >= 0 && entries[row.entry].hasTones();
    default:
        return {};
    }
}

QHash<int, QByteArray> EmojiPickerModel::roleNames() const
{
    return {{EmojiRole, "emoji"}, {NameRole, "name"}, {HasTonesRole, "hasTones"}};
}

void EmojiPickerModel::setRecents(EmojiRecents *recents)
{
    if (m_recents == recents)
        return;
    // Without this the previous store's tone changes would still reach this model.
    if (m_recents)
        disconnect(m_recents, nullptr, this, nullptr);
    m_recents = recents;
    if (m_recents)
        connect(m_recents, &EmojiRecents::skinToneChanged, this, [this] {
            // An empty list has no last index to signal. Only the emoji role depends on the tone.
            if (!m_rows.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {EmojiRole});
            Q_EMIT skinToneChanged();
        });
    Q_EMIT recentsChanged();
    Q_EMIT skinToneChanged();
    rebuild();
}

QStringList EmojiPickerModel::categoryIcons() const
{
    // The recent tab comes first, so a position in this list is also the category number: the
    // first group is at 1.
    QStringList icons {u"schedule"_s};
    for (const EmojiGroup &group : EmojiCatalog::shared().groups())
        icons << groupLook(group.name).icon;
    return icons;
}

QStringList EmojiPickerModel::categoryNames() const
{
    QStringList names {u"Dùng gần đây"_s};
    for (const EmojiGroup &group : EmojiCatalog::shared().groups())
        names << groupLook(group.name).name;
    return names;
}

void EmojiPickerModel::setCategory(int category)
{
    const int groups = int(EmojiCatalog::shared().groups().size());
    // The group count is itself a valid category, because 0 is the recent tab: with nine groups, 0
    // to 9 pass.
    if (category < 0 || category > groups)
        return;
    // During a search the current tab can be picked again, which ends the search.
    if (category == m_category && !m_searching)
        return;
    m_category = category;
    m_searching = false;
    rebuild();
}

void EmojiPickerModel::setSearching(bool searching)
{
    if (m_searching == searching)
        return;
    m_searching = searching;
    m_searchText.clear();
    rebuild();
}

void EmojiPickerModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    // Outside a search the text does not affect the rows, so only the property change is
    // signalled; rebuild() emits viewChanged itself.
    if (m_searching)
        rebuild();
    else
        Q_EMIT viewChanged();
}

QString EmojiPickerModel::emptyText() const
{
    if (m_rows.isEmpty() && !m_searching && m_category == 0)
        return u"Chưa có emoji dùng gần đây"_s;
    return {};
}

int EmojiPickerModel::skinTone() const
{
    // m_localTone counts only while there is no store, which includes a store that has been
    // destroyed, as QPointer then reads null.
    return m_recents ? m_recents->skinTone() : m_localTone;
}

void EmojiPickerModel::setSkinTone(int tone)
{
    if (tone < 0 || tone > EmojiCatalog::kSkinTones || tone == skinTone())
        return;
    if (m_recents) {
        m_recents->setSkinTone(tone); // notifies through skinToneChanged
        return;
    }
    m_localTone = tone;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {EmojiRole});
    Q_EMIT skinToneChanged();
}

QStringList EmojiPickerModel::toneSamples() const
{
    QStringList samples {u"\u270B"_s};
    // Each modifier lies outside the 16-bit range and takes two UTF-16 units, so it goes through
    // fromUcs4(). The position in the list equals the tone, 0 to 5.
    for (char32_t tone = 0x1F3FB; tone <= 0x1F3FF; ++tone)
        samples << u"\u270B"_s + QString::fromUcs4(&tone, 1);
    return samples;
}

void EmojiPickerModel::showRecent()
{
    m_category = 0;
    m_searching = false;
    m_searchText.clear();
    // Rebuilds even when the recent tab is already shown, since emoji may have been recorded since
    // the last rebuild.
    rebuild();
}

QString EmojiPickerModel::choose(int row)
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const QString emoji = emojiOf(m_rows[row]);
    if (m_recents)
        m_recents->record(emoji);
    return emoji;
}

QString EmojiPickerModel::insertInto(QObject *field, int row)
{
    if (!field || row < 0 || row >= m_rows.size())
        return {};
    const int a = field->property("selectionStart").toInt();
    const int b = field->property("selectionEnd").toInt();
    const int start = qMin(a, b);
    const QString emoji = emojiOf(m_rows[row]);
    // The selection goes first so that the emoji lands where it began: for 3 to 7, remove(3, 7)
    // and then insert at 3.
    if (a != b && !QMetaObject::invokeMethod(field, "remove", Q_ARG(int, start), Q_ARG(int, qMax(a, b))))
        return {};
    if (!QMetaObject::invokeMethod(field, "insert", Q_ARG(int, start), Q_ARG(QString, emoji)))
        return {};
    // The size is in UTF-16 units, as the field's positions are, so an emoji stored as a surrogate
    // pair moves the cursor by 2.
    field->setProperty("cursorPosition", start + int(emoji.size()));
    if (m_recents)
        m_recents->record(emoji);
    return emoji;
}

void EmojiPickerModel::rebuild()
{
    const EmojiCatalog &catalog = EmojiCatalog::shared();
    QList<Row> rows;
    if (m_searching) {
        for (const int entry : catalog.search(m_searchText))
            rows.append(Row {entry, {}});
    } else if (m_category == 0) {
        if (m_recents) {
            for (const QString &emoji : m_recents->emojis())
                rows.append(Row {-1, emoji});
        }
    } else {
        // Category 1 is groups()[0]; setCategory() keeps the number within the list. A group whose
        // first is 120 gives entries 120, 121 and so on.
        const EmojiGroup &group = catalog.groups()[m_category - 1];
        rows.reserve(group.count);
        for (int i = 0; i < group.count; ++i)
            rows.append(Row {group.first + i, {}});
    }
    // The grid's whole content changes: a new tab or a new search.
    beginResetModel();
    // The rows are replaced only between the begin and end of the reset, so that views drop their
    // old indexes.
    m_rows = std::move(rows);
    endResetModel();
    // Comes after the swap because count and emptyText are read from the new rows.
    Q_EMIT viewChanged();
}
