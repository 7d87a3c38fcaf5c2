/*
 * Holds the sidebar's meeting rows, their lowercased search texts and the list of shown indexes,
 * and presents them behind a fixed head of three rows: Home, Clients and the Meetings header.
 * setMeetings rebuilds the rows and search texts, and setSearch only re-filters; both do so inside
 * a model reset. setMarks keeps the recording marks by meeting id and emits dataChanged only for
 * the rows whose mark changed. kindAt, itemAt, rowOf and data all map list rows into m_shown
 * through firstMeetingRow, with a single empty row when nothing is shown.
 */
#include "shell/SidebarListModel.h"

#include "meeting/UnsentTranscriptBanner.h"
#include "style/PlainText.h"

namespace cobblewick {
namespace {

struct Navigation {
    const char *title;
    const char *symbol;
};
// The index in this array is the row number: Home at 0 and Clients at 1. itemAt and rowOf
// hard-code the same order.
constexpr Navigation navigation[] = {{"Home", "house"}, {"Clients", "person.2"}};

// The meeting's state as its row's tooltip tells it below the title.
QString markText(const RecordingMark &mark)
{
    // Failed captures carry their own detail text, an unsent transcript uses the banner's title,
    // and none gives an empty string.
    switch (mark.kind) {
    case RecordingMark::Kind::recording:
        return SidebarListModel::tr("Recording");
    case RecordingMark::Kind::notCaptured:
    case RecordingMark::Kind::notKept:
        return mark.detail;
    case RecordingMark::Kind::unsent:
        return UnsentTranscriptBanner::titleText;
    case RecordingMark::Kind::none:
        break;
    }
    return {};
}

} // namespace

SidebarListModel::SidebarListModel(QObject *parent) : QAbstractListModel(parent) {}

void SidebarListModel::setMeetings(const QList<Meeting> &meetings, const QList<Client> &clients)
{
    beginResetModel();
    m_rows = meetingRows(meetings, clients);
    // m_searchTexts runs parallel to m_rows by index. It is computed once here, so filter does not
    // rebuild the texts on every keystroke.
    m_searchTexts.clear();
    m_searchTexts.reserve(m_rows.size());
    for (const SidebarMeeting &row : std::as_const(m_rows))
        m_searchTexts.append(row.searchText());
    // Filtering happens inside the reset, so views see the rows and the shown list change
    // together.
    filter();
    endResetModel();
}

void SidebarListModel::setSearch(const QString &search)
{
    // The comparison is exact: " a" and "a" differ and both cause a reset, even though they yield
    // the same query.
    if (search == m_search)
        return;
    beginResetModel();
    m_search = search;
    filter();
    endResetModel();
}

void SidebarListModel::setMarks(const QList<RecordingMark> &marks)
{
    QHash<QString, RecordingMark> next;
    for (const RecordingMark &mark : marks)
        next.insert(mark.meetingId, mark);
    // std::exchange stores the new map and keeps the old one for comparison.
    const QHash<QString, RecordingMark> before = std::exchange(m_marks, next);
    // The first loop catches ids whose mark changed or was removed, since value() gives a default
    // mark for an id missing from next. The second catches newly added ids. For example, before
    // {A: recording} and next {B: unsent} signal both A and B.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (next.value(it.key()) != it.value())
            markChanged(it.key());
    }
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        if (!before.contains(it.key()))
            markChanged(it.key());
    }
}

void SidebarListModel::markChanged(const QString &meetingId)
{
    // Empty ids are skipped. rowOf returns -1 for meetings the search hides, so hidden rows are
    // not signalled.
    const int row = meetingId.isEmpty() ? -1 : rowOf(SidebarItem::meeting(meetingId));
    if (row >= 0)
        emit dataChanged(index(row), index(row), {MarkRole, SymbolRole, Qt::ToolTipRole});
}

void SidebarListModel::filter()
{
    m_shown.clear();
    const QString query = meetingSearchQuery(m_search);
    for (int i = 0; i < m_rows.size(); ++i) {
        // An empty query (after trimming) shows every row.
        if (query.isEmpty() || m_searchTexts[i].contains(query))
            m_shown.append(i);
    }
}

QList<SidebarMeeting> SidebarListModel::filteredRows() const
{
    QList<SidebarMeeting> out;
    out.reserve(m_shown.size());
    for (int i : m_shown)
        out.append(m_rows[i]);
    return out;
}

SidebarListModel::RowKind SidebarListModel::kindAt(int row) const
{
    // Rows 0 and 1 are navigation and row 2 is the header; from row 3 on, rows are meetings or the
    // one empty line. There is no upper bound check here, so callers must range-check.
    if (row < firstMeetingRow - 1)
        return RowKind::navigation;
    if (row == firstMeetingRow - 1)
        return RowKind::header;
    return m_shown.isEmpty() ? RowKind::empty : RowKind::meeting;
}

std::optional<SidebarItem> SidebarListModel::itemAt(int row) const
{
    // The range check comes first because kindAt would call any high row a meeting.
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    switch (kindAt(row)) {
    case RowKind::navigation:
        return row == 0 ? SidebarItem::home() : SidebarItem::clients();
    case RowKind::meeting:
        // The meeting row's position minus firstMeetingRow indexes m_shown, which in turn indexes
        // m_rows.
        return SidebarItem::meeting(m_rows[m_shown[row - firstMeetingRow]].id);
    case RowKind::header:
    case RowKind::empty:
        break;
    }
    return std::nullopt;
}

int SidebarListModel::rowOf(const SidebarItem &item) const
{
    switch (item.kind()) {
    case SidebarItem::Kind::home:
        return 0;
    case SidebarItem::Kind::clients:
        return 1;
    case SidebarItem::Kind::meeting:
        // A linear search over the shown rows only, so a filtered-out meeting gives -1.
        for (int i = 0; i < m_shown.size(); ++i) {
            if (m_rows[m_shown[i]].id == item.id())
                return firstMeetingRow + i;
        }
        break;
    // Clients have no row in the sidebar, so a client item gives -1.
    case SidebarItem::Kind::client:
        break;
    }
    return -1;
}

int SidebarListModel::rowCount(const QModelIndex &parent) const
{
    // There is always at least one row after the head: 4 rows when nothing is shown, and 8 when
    // five meetings are shown.
    return parent.isValid() ? 0 : firstMeetingRow + std::max<int>(1, m_shown.size());
}

QVariant SidebarListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row >= rowCount())
        return {};
    const RowKind kind = kindAt(row);
    // KindRole is answered for every row before the role switch below.
    if (role == KindRole)
        return int(kind);
    switch (kind) {
    case RowKind::navigation:
        if (role == Qt::DisplayRole)
            return tr(navigation[row].title);
        if (role == SymbolRole)
            return QString::fromLatin1(navigation[row].symbol);
        break;
    case RowKind::header:
        if (role == Qt::DisplayRole)
            return tr("Meetings");
        break;
    case RowKind::empty:
        // The raw search text decides, spaces included.
        if (role == Qt::DisplayRole)
            return m_search.isEmpty() ? tr("No meetings") : tr("No results");
        break;
    case RowKind::meeting: {
        const SidebarMeeting &meeting = m_rows[m_shown[row - firstMeetingRow]];
        if (role == Qt::DisplayRole)
            return meeting.title;
        if (role == SubtitleRole)
            return meeting.subtitle;
        if (role == SubtitleClientRole)
            return meeting.client;
        if (role == IdRole)
            return meeting.id;
        // m_marks.value gives a default-constructed RecordingMark for a meeting with no mark
        // stored.
        const RecordingMark shown = m_marks.value(meeting.id);
        const RecordingMark::Kind mark = shown.kind;
        if (role == MarkRole)
            return int(mark);
        // Unmarked meetings show the calendar symbol; marked ones show their mark's symbol.
        if (role == SymbolRole)
            return mark == RecordingMark::Kind::none ? QStringLiteral("calendar") : RecordingMark::symbol(mark);
        if (role == Qt::ToolTipRole) {
            if (mark == RecordingMark::Kind::none)
                return PlainText::toolTip(meeting.title);
            // The tooltip puts the mark's state on a second line under the title.
            return PlainText::toolTip(meeting.title + QLatin1Char('\n') + markText(shown));
        }
        break;
    }
    }
    return {};
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const RowKind kind = kindAt(index.row());
    // The header and the empty line are enabled but not selectable, matching itemAt, which gives
    // no route for them.
    if (kind == RowKind::header || kind == RowKind::empty)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace cobblewick
