#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace cobblewick {

// The day-over-month tile of a meeting row, 42 × 40 on the card look: "4" over "Mar", or
// "--" over nothing when the date is absent or unreadable.
class MeetingDateBadge : public QWidget {
    Q_OBJECT
public:
    explicit MeetingDateBadge(const std::optional<QString> &dateString, QWidget *parent = nullptr);

    QString dayText() const;
    QString monthText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_day;
    QLabel *m_month;
};

} // namespace cobblewick
