#pragma once

#include "meeting/LiveCaptionRow.h"
#include "model/Segment.h"
#include "model/TranscriptSegmentDTO.h"

#include <QAbstractListModel>
#include <QList>

namespace cobblewick {

// The rows of a transcript panel and the search over them. A change hands in the whole
// list, or the live lines; the view hears it as what it is: rows matched by id, in order,
// that are gone are removed, new ones inserted and matched ones with other content changed,
// never a reset, so the rows a reader sees keep their place. Repeated ids are shown as they
// are, one row each. A whole list costs time linear in the rows; live lines cost a
// comparison per line and rows built for the changed lines alone (and, under a query, the
// query matched again).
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
    // rows() become liveRows(lines, tentative). The lines are kept (not their list, which
    // would make the caller's next edit copy it) to find the lines that changed since the
    // last call: only their rows are built and replaced, and a change of the tentative
    // caption alone replaces its row alone.
    void setLiveRows(const QList<TranscriptSegmentDTO> &lines, const QString &tentative);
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
    bool narrowed() const;
    void show(QList<LiveCaptionRow> shown);
    // Rows [first, first + count) of rows() become `rows`; the view hears it unless a query
    // narrows the rows, when the caller shows them again.
    void replaceRows(qsizetype first, qsizetype count, QList<LiveCaptionRow> rows);
    // Tells the view how m_shown came from the old rows in m_old[m_oldAt, m_oldEnd), which
    // were where m_shown[m_applied, m_newEnd) is now.
    void apply();
    const LiveCaptionRow &shownAt(int row) const;

    QList<LiveCaptionRow> m_rows;
    QString m_query;
    QList<LiveCaptionRow> m_shown;
    // While a change is told, the model holds the first m_applied rows of m_shown (the new
    // rows), the old rows m_old[m_oldAt, m_oldEnd) not told yet, then m_shown from m_newEnd
    // on (the rows after the change); at rest, m_shown alone.
    qsizetype m_applied = 0;
    QList<LiveCaptionRow> m_old;
    qsizetype m_oldAt = 0;
    qsizetype m_oldEnd = 0;
    qsizetype m_newEnd = 0;
    // The lines and tentative caption rows() are made of, after setLiveRows() until setRows().
    bool m_live = false;
    QList<TranscriptSegmentDTO> m_lines;
    QString m_tentative;
};

} // namespace cobblewick
