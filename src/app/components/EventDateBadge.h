#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace cobblewick {

// The day-over-month tile of an event's date: "4" over "Mar", or "--" over nothing when
// the date is absent or unreadable.
class EventDateBadge : public QWidget {
    Q_OBJECT
public:
    explicit EventDateBadge(const std::optional<QString> &dateString, QWidget *parent = nullptr);

    void setDateString(const std::optional<QString> &dateString);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_day;
    QLabel *m_month;
};

} // namespace cobblewick
