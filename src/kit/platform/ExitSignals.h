#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace cobblewick {

// The signals that end the process from outside (SIGTERM as a desktop's logout or shutdown
// sends it, SIGINT, SIGHUP), delivered as a Qt signal on the thread that made this object.
// The handlers write the signal's number into a socket pair that the event loop reads. The
// first one is `received`, the second `repeated`, so that the application can bound the time
// it still takes instead of dying in the middle of a write. The third ends the process in the
// handler itself, by the signal's default action: the event loop that should have ended it
// may be stuck. A signal that was ignored when this object was made (SIGHUP under nohup)
// stays ignored. One instance at a time; the former handlers are back when it goes.
class ExitSignals final : public QObject {
    Q_OBJECT
public:
    explicit ExitSignals(QObject *parent = nullptr);
    ~ExitSignals() override;

    static constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};
    // Of the handled signals, counted together.
    static constexpr int endingCount = 3;

signals:
    void received(int signal);
    void repeated(int signal);

private:
    void take();
    void restore();

    int m_sockets[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_former[std::size(handled)] = {};
    bool m_taken[std::size(handled)] = {};
    bool m_received = false;
};

} // namespace cobblewick
