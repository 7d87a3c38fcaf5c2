/*
 * Keeps every row in m_rows and the rows under the query in m_shown, and tells the view each
 * change as removals, insertions and data changes. setRows and setQuery hand a whole new shown
 * list to show, which trims the equal ends. setLiveRows compares kept lines and replaces only the
 * changed span through replaceRows. Both then run apply. While apply signals, rowCount and data
 * read a mix of new and old rows, so each begin/end pair sees a consistent count.
 */
#include "TranscriptChatModel.h"

#include "meeting/MinutesSeconds.h"
#include "model/SpeakerLabel.h"

#include <QHash>

#include <functional>

namespace cobblewick {

namespace {

QString speakerName(const QString &label)
{
    // Any label other than the coach's becomes "Client", including a missing or empty one.
    return label == SpeakerLabel::coach ? QStringLiteral("Coach") : QStringLiteral("Client");
}

LiveCaptionRow liveRow(const TranscriptSegmentDTO &line)
{
    return {line.id(), speakerName(line.speakerLabel), line.text, std::nullopt};
}

LiveCaptionRow tentativeRow(const QString &tentative)
{
    // Its fixed id lets apply match the tentative row across edits and send a data change instead
    // of a remove and an insert.
    return {QStringLiteral("tentative"), QStringLiteral("Live"), tentative, std::nullopt};
}

// Lines that make the same row.
bool sameLine(const TranscriptSegmentDTO &a, const TranscriptSegmentDTO &b)
{
    // The id is not compared. Lines with equal times, speaker and text keep their row.
    return a.startMs == b.startMs && a.endMs == b.endMs && a.speakerLabel == b.speakerLabel && a.text == b.text;
}

// How many items at the start and, before the rest, at the end of `a` and `b` are equal.
template<class T, class Equal>
std::pair<qsizetype, qsizetype> equalEnds(const QList<T> &a, const QList<T> &b, Equal equal)
{
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype head = 0;
    while (head < common && equal(a.at(head), b.at(head)))
        ++head;
    qsizetype tail = 0;
    // The tail stops at common - head, so the two ends never overlap. With a = [x, y, z] and b =
    // [x, z], head is 1 and tail is 1.
    while (tail < common - head && equal(a.at(a.size() - 1 - tail), b.at(b.size() - 1 - tail)))
        ++tail;
    return {head, tail};
}

// Items [first, first + count) of `list` become `items`; returns the items taken out.
template<class T>
QList<T> splice(QList<T> &list, qsizetype first, qsizetype count, QList<T> items)
{
    QList<T> out;
    out.reserve(count);
    for (qsizetype i = first; i < first + count; ++i)
        out.append(std::move(list[i]));
    // Growing inserts default items after the span, then fills them. With a 5-item list, first 1,
    // count 2 and 3 items: one slot is inserted at 3, then positions 1 to 3 are assigned.
    if (items.size() > count)
        list.insert(first + count, items.size() - count, T());
    else
        list.remove(first + items.size(), count - items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        list[first + i] = std::move(items[i]);
    return out;
}

} // namespace

QList<LiveCaptionRow> TranscriptChatModel::liveRows(const QList<TranscriptSegmentDTO> &lines, const QString &tentative)
{
    QList<LiveCaptionRow> rows;
    rows.reserve(lines.size() + 1);
    for (const TranscriptSegmentDTO &line : lines)
        rows.append(liveRow(line));
    if (!tentative.isEmpty())
        rows.append(tentativeRow(tentative));
    return rows;
}

QList<LiveCaptionRow> TranscriptChatModel::completedRows(const QList<Segment> &segments)
{
    QList<LiveCaptionRow> rows;
    rows.reserve(segments.size());
    for (const Segment &segment : segments)
        rows.append({segment.id, speakerName(segment.speakerLabel.value_or(QString())), segment.text,
                     minutesSeconds(segment.startMs)});
    return rows;
}

QList<LiveCaptionRow> TranscriptChatModel::filtered(const QList<LiveCaptionRow> &rows, const QString &query)
{
    // The query is trimmed. A blank query returns the same list, so nothing is narrowed.
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return rows;
    QList<LiveCaptionRow> out;
    for (const LiveCaptionRow &row : rows) {
        if (row.text.contains(needle, Qt::CaseInsensitive))
            out.append(row);
    }
    return out;
}

bool TranscriptChatModel::narrowed() const
{
    return !m_query.trimmed().isEmpty();
}

void TranscriptChatModel::setRows(QList<LiveCaptionRow> rows)
{
    // Leaving live mode makes the next setLiveRows replace every row.
    m_live = false;
    m_lines.clear();
    m_tentative.clear();
    m_rows = std::move(rows);
    show(filtered(m_rows, m_query));
}

void TranscriptChatModel::setLiveRows(const QList<TranscriptSegmentDTO> &lines, const QString &tentative)
{
    if (!std::exchange(m_live, true)) {
        // Rows of another kind give way whole.
        m_lines = lines;
        m_tentative = tentative;
        replaceRows(0, m_rows.size(), liveRows(lines, tentative));
    } else {
        // Old lines [A, B, C] and new [A, B', C, D]: head is 1, tail is 0. Rows [1, 3) are
        // replaced by rows for B', C and D.
        const auto [head, tail] = equalEnds(m_lines, lines, sameLine);
        const qsizetype oldEnd = m_lines.size() - tail;
        const qsizetype newEnd = lines.size() - tail;
        const bool tentativeChanged = tentative != m_tentative;
        // Nothing changed, so no signal at all, not even contentChanged.
        if (head == oldEnd && head == newEnd && !tentativeChanged)
            return;
        // The tentative row first, while it is still after the lines it was after.
        if (tentativeChanged) {
            // The tentative row sits just after the old lines, at m_lines.size(). Its count is 0
            // or 1, depending on whether a tentative caption was shown.
            replaceRows(m_lines.size(), m_tentative.isEmpty() ? 0 : 1,
                        tentative.isEmpty() ? QList<LiveCaptionRow>() : QList{tentativeRow(tentative)});
            m_tentative = tentative;
        }
        if (head < oldEnd || head < newEnd) {
            QList<LiveCaptionRow> rows;
            rows.reserve(newEnd - head);
            for (qsizetype i = head; i < newEnd; ++i)
                rows.append(liveRow(lines.at(i)));
            // The kept lines get the same splice as the rows, so the next call compares against
            // what is shown.
            splice(m_lines, head, oldEnd - head, lines.mid(head, newEnd - head));
            replaceRows(head, oldEnd - head, std::move(rows));
        }
    }
    // Under a query, replaceRows told the view nothing, so the query is matched again. Otherwise
    // the view already heard the change.
    if (narrowed())
        show(filtered(m_rows, m_query));
    else
        emit contentChanged();
}

void TranscriptChatModel::setQuery(const QString &query)
{
    // A query that differs only in spaces passes here. show then finds equal lists and tells
    // nothing.
    if (query == m_query)
        return;
    m_query = query;
    show(filtered(m_rows, m_query));
}

void TranscriptChatModel::show(QList<LiveCaptionRow> shown)
{
    // Equal rows at both ends stay as they are; only the rows between are matched.
    const auto [head, tail] = equalEnds(m_shown, shown, std::equal_to<>());
    m_oldEnd = m_shown.size() - tail;
    m_newEnd = shown.size() - tail;
    // m_old holds the previous list whole. The equal head is skipped by starting m_oldAt at head.
    m_old = std::exchange(m_shown, std::move(shown));
    m_applied = head;
    m_oldAt = head;
    apply();
    emit contentChanged();
}

void TranscriptChatModel::replaceRows(qsizetype first, qsizetype count, QList<LiveCaptionRow> rows)
{
    // m_rows always takes the change. When narrowed, m_shown is left alone and the caller shows
    // the filtered rows again.
    splice(m_rows, first, count, rows);
    if (narrowed())
        return;
    m_newEnd = first + rows.size();
    // m_old holds only the removed span, so its range is [0, count) and the new rows begin at
    // first.
    m_old = splice(m_shown, first, count, std::move(rows));
    m_applied = first;
    m_oldAt = 0;
    m_oldEnd = count;
    apply();
}

void TranscriptChatModel::apply()
{
    // The ids of the old rows not reached yet: a new row whose id is not among them is
    // inserted, an old row is removed until the old row at hand has the new row's id.
    QHash<QString, int> ahead;
    // Ids are counted, not just collected, so repeated ids are matched one to one.
    for (qsizetype i = m_oldAt; i < m_oldEnd; ++i)
        ++ahead[m_old.at(i).id];
    const auto passed = [&ahead](const QString &id) {
        if (const auto found = ahead.find(id); --*found == 0)
            ahead.erase(found);
    };

    QList<std::pair<int, int>> changed;
    while (m_oldAt < m_oldEnd || m_applied < m_newEnd) {
        const int at = int(m_applied);
        const LiveCaptionRow *next = m_applied < m_newEnd ? &m_shown.at(m_applied) : nullptr;
        // Same id at both cursors: the row stays. If its content differs, it is recorded as
        // changed.
        if (next && m_oldAt < m_oldEnd && m_old.at(m_oldAt).id == next->id) {
            passed(next->id);
            if (m_old.at(m_oldAt) != *next) {
                // Adjacent changed rows merge into one range, so one dataChanged covers them.
                if (!changed.isEmpty() && changed.last().second == at - 1)
                    changed.last().second = at;
                else
                    changed.append({at, at});
            }
            ++m_oldAt;
            ++m_applied;
        } else if (next && !ahead.contains(next->id)) {
            qsizetype last = m_applied + 1;
            while (last < m_newEnd && !ahead.contains(m_shown.at(last).id))
                ++last;
            beginInsertRows({}, at, int(last - 1));
            m_applied = last;
            endInsertRows();
        } else {
            // The new range is used up, or next's id lies further on among the old rows. Old rows
            // are removed up to it. Old [a, b, c] and new [c, a]: a and b are removed, c is
            // matched, then a is inserted.
            qsizetype last = m_oldAt;
            while (last < m_oldEnd && (!next || m_old.at(last).id != next->id))
                passed(m_old.at(last++).id);
            // The rows being removed sit at view row at, just after the new rows already applied.
            beginRemoveRows({}, at, int(at + last - m_oldAt - 1));
            m_oldAt = last;
            endRemoveRows();
        }
    }
    // Back at rest: the model holds m_shown alone.
    m_old.clear();
    m_oldAt = m_oldEnd = 0;
    m_applied = m_newEnd = m_shown.size();
    // Data changes are emitted once the model is at rest, so the view reads final rows.
    for (const auto &[first, last] : changed)
        emit dataChanged(index(first), index(last));
}

const LiveCaptionRow &TranscriptChatModel::shownAt(int row) const
{
    // With m_applied 2, three old rows left and m_newEnd 4: row 3 reads m_old[m_oldAt + 1], and
    // row 5 reads m_shown[5 - 2 - 3 + 4] = m_shown[4].
    if (row < m_applied)
        return m_shown.at(row);
    const qsizetype old = m_oldEnd - m_oldAt;
    return row < m_applied + old ? m_old.at(m_oldAt + row - m_applied) : m_shown.at(row - m_applied - old + m_newEnd);
}

int TranscriptChatModel::rowCount(const QModelIndex &parent) const
{
    // The new rows applied so far, the old rows not yet told, and the shown rows after the changed
    // span.
    return parent.isValid() ? 0 : int(m_applied + m_oldEnd - m_oldAt + m_shown.size() - m_newEnd);
}

QVariant TranscriptChatModel::data(const QModelIndex &index, int role) const
{
    // Rows past the current count get an empty variant.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LiveCaptionRow &row = shownAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case SpeakerRole:
        return row.speaker;
    case TimeTextRole:
        return row.timeText ? QVariant(*row.timeText) : QVariant();
    case IdRole:
        return row.id;
    case IsCoachRole:
        return row.isCoach();
    default:
        return {};
    }
}

} // namespace cobblewick
