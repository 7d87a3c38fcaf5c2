#pragma once

#include <QScrollArea>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace cobblewick {

class AppModel;

// The home page: the calendar's state or the next five events, then the five latest
// recorded sessions. Everything is derived from the model; the calendar is loaded again
// each time the page appears.
class HomeDashboard : public QScrollArea {
    Q_OBJECT
public:
    using OpenNote = std::function<void(const QString &meetingId)>;
    using OpenClient = std::function<void(const QString &clientId)>;

    HomeDashboard(AppModel &model, OpenNote openNote, OpenClient openClient, QWidget *parent = nullptr);

    // As wide as the page needs: the window never narrows past it.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void presentUpcoming();
    void presentRecent();
    void updateControls();
    QWidget *statusCard(const QString &message, const QString &buttonTitle, std::function<void()> action);
    QWidget *emptyCard(const QString &message);

    AppModel &m_model;
    OpenNote m_openNote;
    OpenClient m_openClient;
    QVBoxLayout *m_upcoming;
    QVBoxLayout *m_recent;
    QWidget *m_upcomingBody = nullptr;
    QWidget *m_recentBody = nullptr;
    QPushButton *m_statusButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

} // namespace cobblewick
