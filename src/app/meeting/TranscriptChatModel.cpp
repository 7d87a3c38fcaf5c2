#include "TranscriptChatModel.h"

#include "meeting/MinutesSeconds.h"
#include "model/SpeakerLabel.h"

#include <QHash>

namespace cobblewick {

namespace {

QString speakerName(const QString &label)
{
    return label == SpeakerLabel::coach ? QStringLiteral("Coach") : QStringLiteral("Client");
}

} // namespace

QList<LiveCaptionRow> TranscriptChatModel::liveRows(const QList<TranscriptSegmentDTO> &lines, const QString &tentative)
{
    QList<LiveCaptionRow> rows;
    rows.reserve(lines.size() + 1);
    for (const TranscriptSegmentDTO &line : lines)
        rows.append({line.id(), speakerName(line.speakerLabel), line.text, std::nullopt});
    if (!tentative.isEmpty())
        rows.append({QStringLiteral("tentative"), QStringLiteral("Live"), tentative, std::nullopt});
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

void TranscriptChatModel::setRows(QList<LiveCaptionRow> rows)
{
    m_rows = std::move(rows);
    show(filtered(m_rows, m_query));
}

void TranscriptChatModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    show(filtered(m_rows, m_query));
}

void TranscriptChatModel::show(QList<LiveCaptionRow> shown)
{
    // Equal rows at both ends stay as they are; only the rows between are matched.
    const qsizetype common = std::min(m_shown.size(), shown.size());
    qsizetype head = 0;
    while (head < common && m_shown.at(head) == shown.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < common - head && m_shown.at(m_shown.size() - 1 - tail) == shown.at(shown.size() - 1 - tail))
        ++tail;
    const qsizetype oldEnd = m_shown.size() - tail;
    const qsizetype newEnd = shown.size() - tail;

    // The ids of the old rows not reached yet: a new row whose id is not among them is
    // inserted, an old row is removed until the old row at hand has the new row's id.
    QHash<QString, int> ahead;
    for (qsizetype i = head; i < oldEnd; ++i)
        ++ahead[m_shown.at(i).id];
    const auto passed = [&ahead](const QString &id) {
        if (const auto found = ahead.find(id); --*found == 0)
            ahead.erase(found);
    };

    m_old = std::exchange(m_shown, std::move(shown));
    m_applied = head;
    m_oldAt = head;
    QList<std::pair<int, int>> changed;
    while (m_oldAt < oldEnd || m_applied < newEnd) {
        const int at = int(m_applied);
        const LiveCaptionRow *next = m_applied < newEnd ? &m_shown.at(m_applied) : nullptr;
        if (next && m_oldAt < oldEnd && m_old.at(m_oldAt).id == next->id) {
            passed(next->id);
            if (m_old.at(m_oldAt) != *next) {
                if (!changed.isEmpty() && changed.last().second == at - 1)
                    changed.last().second = at;
                else
                    changed.append({at, at});
            }
            ++m_oldAt;
            ++m_applied;
        } else if (next && !ahead.contains(next->id)) {
            qsizetype last = m_applied + 1;
            while (last < newEnd && !ahead.contains(m_shown.at(last).id))
                ++last;
            beginInsertRows({}, at, int(last - 1));
            m_applied = last;
            endInsertRows();
        } else {
            qsizetype last = m_oldAt;
            while (last < oldEnd && (!next || m_old.at(last).id != next->id))
                passed(m_old.at(last++).id);
            beginRemoveRows({}, at, int(at + last - m_oldAt - 1));
            m_oldAt = last;
            endRemoveRows();
        }
    }
    m_old.clear();
    m_oldAt = 0;
    m_applied = m_shown.size();
    for (const auto &[first, last] : changed)
        emit dataChanged(index(first), index(last));
    emit contentChanged();
}

const LiveCaptionRow &TranscriptChatModel::shownAt(int row) const
{
    return row < m_applied ? m_shown.at(row) : m_old.at(m_oldAt + row - m_applied);
}

int TranscriptChatModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_applied + m_old.size() - m_oldAt);
}

QVariant TranscriptChatModel::data(const QModelIndex &index, int role) const
{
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
