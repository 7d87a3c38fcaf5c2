#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace cobblewick {

// The signals that end the process from outside (SIGTERM as a desktop's logout or shutdown
// sends it, SIGINT, SIGHUP), delivered as a Qt signal on the thread that made this object.
// The handlers only write the signal's number into a socket pair that the event loop reads.
// The first one is delivered; from then on the former handlers are back, so a second ends
// the process at once. One instance at a time; the former handlers are back when it goes.
class ExitSignals final : public QObject {
    Q_OBJECT
public:
    explicit ExitSignals(QObject *parent = nullptr);
    ~ExitSignals() override;

    static constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

signals:
    void received(int signal);

private:
    void take();
    void restore();

    int m_sockets[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_former[std::size(handled)] = {};
    bool m_installed = false;
};

} // namespace cobblewick
