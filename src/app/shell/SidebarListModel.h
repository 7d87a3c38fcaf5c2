#pragma once

#include "shell/RecordingMark.h"
#include "shell/SidebarItem.h"
#include "shell/SidebarMeeting.h"

#include <QAbstractListModel>
#include <QStringList>

#include <QHash>

#include <optional>

namespace cobblewick {

// The sidebar's rows: "Home" and "Clients", the "Meetings" header, then the meetings that
// match the search (or one line saying there are none). The meeting rows are derived when
// meetings or clients change; a keystroke only filters the cached rows. The recording
// meetings' rows carry the recordings' marks: the symbol, and the state in the tooltip.
class SidebarListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { navigation, header, meeting, empty };
    enum Role { KindRole = Qt::UserRole + 1, SubtitleRole, SubtitleClientRole, SymbolRole, IdRole, MarkRole };

    static constexpr int firstMeetingRow = 3;

    explicit SidebarListModel(QObject *parent = nullptr);

    // Derives the meeting rows anew and filters them by the current search.
    void setMeetings(const QList<Meeting> &meetings, const QList<Client> &clients);
    void setSearch(const QString &search);
    const QString &search() const { return m_search; }
    // Marks the recordings' meetings' rows; only the rows that change are told.
    void setMarks(const QList<RecordingMark> &marks);

    const QList<SidebarMeeting> &rows() const { return m_rows; }
    QList<SidebarMeeting> filteredRows() const;

    // The route a row selects; none for the header and the empty line.
    std::optional<SidebarItem> itemAt(int row) const;
    // The row showing `item`, or -1.
    int rowOf(const SidebarItem &item) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void filter();
    RowKind kindAt(int row) const;
    void markChanged(const QString &meetingId);

    QList<SidebarMeeting> m_rows;
    QStringList m_searchTexts;
    QList<int> m_shown; // indexes into m_rows
    QString m_search;
    QHash<QString, RecordingMark> m_marks; // by meeting
};

} // namespace cobblewick
