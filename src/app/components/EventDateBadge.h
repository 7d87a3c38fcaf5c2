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
    // Size, day font and card of the tile; the default is the event rows' look.
    struct Look {
        QSize size{44, 42};
        int dayPixelSize = 16;
        int radius = 10;
        qreal fillOpacity = 0.06;
    };

    explicit EventDateBadge(const std::optional<QString> &dateString, QWidget *parent = nullptr);
    EventDateBadge(const std::optional<QString> &dateString, const Look &look, QWidget *parent = nullptr);

    void setDateString(const std::optional<QString> &dateString);
    QString dayText() const;
    QString monthText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QLabel *m_day;
    QLabel *m_month;
};

} // namespace cobblewick
