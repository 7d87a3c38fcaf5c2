#pragma once

#include "meeting/LiveCaptionRow.h"
#include "model/Segment.h"
#include "model/TranscriptSegmentDTO.h"

#include <QAbstractListModel>
#include <QList>

namespace cobblewick {

// The rows of a transcript panel and the search over them. Each change hands in the whole
// list; the view hears it as what it is: rows matched by id, in order, that are gone are
// removed, new ones inserted and matched ones with other content changed, never a reset,
// so the rows a reader sees keep their place. Repeated ids are shown as they are, one row
// each. A change costs time linear in the rows.
class TranscriptChatModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SpeakerRole = Qt::UserRole + 1, TimeTextRole, IdRole, IsCoachRole };

    // Live lines in their order, then the caption that is not final yet (untrimmed) as "Live".
    static QList<LiveCaptionRow> liveRows(const QList<TranscriptSegmentDTO> &lines, const QString &tentative);
    // Stored segments in their order, each with its start time.
    static QList<LiveCaptionRow> completedRows(const QList<Segment> &segments);
    // The rows whose text holds the trimmed query, case aside; all of them for a blank query.
    static QList<LiveCaptionRow> filtered(const QList<LiveCaptionRow> &rows, const QString &query);

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<LiveCaptionRow> rows);
    void setQuery(const QString &query);
    const QList<LiveCaptionRow> &rows() const { return m_rows; }
    const QString &query() const { return m_query; }
    // The rows shown: rows() under the query.
    const QList<LiveCaptionRow> &filteredRows() const { return m_shown; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // rows() or filteredRows() may be another list now.
    void contentChanged();

private:
    void show(QList<LiveCaptionRow> shown);
    const LiveCaptionRow &shownAt(int row) const;

    QList<LiveCaptionRow> m_rows;
    QString m_query;
    QList<LiveCaptionRow> m_shown;
    // While show() applies a change, the model holds the first m_applied rows of m_shown
    // (the new rows), then the old rows from m_oldAt on; at rest, m_shown alone.
    qsizetype m_applied = 0;
    QList<LiveCaptionRow> m_old;
    qsizetype m_oldAt = 0;
};

} // namespace cobblewick
