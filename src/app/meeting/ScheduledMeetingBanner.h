#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace cobblewick {

// The card on a scheduled meeting: when it starts, a line about preparation notes and
// "Start Now", which the screen disables while the application model is busy or a start
// already runs.
class ScheduledMeetingBanner : public QWidget {
    Q_OBJECT
public:
    ScheduledMeetingBanner(const std::optional<QString> &startsAt, bool busy, QWidget *parent = nullptr);

    // The headline for a start date text.
    static QString title(const std::optional<QString> &startsAt);

    void setStartsAt(const std::optional<QString> &startsAt);
    void setBusy(bool busy);
    QPushButton *startButton() const { return m_start; }

signals:
    void startRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintStartIcon();

    QLabel *m_title;
    QPushButton *m_start;
};

} // namespace cobblewick
