#include "TranscriptChatModel.h"

#include "meeting/MinutesSeconds.h"
#include "model/SpeakerLabel.h"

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
    const qsizetype old = m_shown.size();
    qsizetype same = 0;
    const qsizetype common = std::min(old, shown.size());
    while (same < common && m_shown.at(same) == shown.at(same))
        ++same;
    if (same == old && shown.size() > old) {
        beginInsertRows({}, int(old), int(shown.size() - 1));
        m_shown = std::move(shown);
        endInsertRows();
    } else if (shown.size() == old) {
        if (same < old) {
            qsizetype last = old - 1;
            while (last > same && m_shown.at(last) == shown.at(last))
                --last;
            m_shown = std::move(shown);
            emit dataChanged(index(int(same)), index(int(last)));
        }
    } else {
        beginResetModel();
        m_shown = std::move(shown);
        endResetModel();
    }
    emit contentChanged();
}

int TranscriptChatModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant TranscriptChatModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const LiveCaptionRow &row = m_shown.at(index.row());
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
