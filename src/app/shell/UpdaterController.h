#pragma once

#include "shell/AvailableUpdate.h"
#include "shell/UpdateChecker.h"
#include "platform/Scheduler.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace cobblewick {

// The one update controller of the process. Without a checker (no feed configured) it is
// never started: probes and the menu command do nothing and no update is ever announced.
// Started, it probes silently 1.5 s after it is made and, when a window becomes active, at
// most once every 30 minutes of the monotonic clock; a found update is availableUpdate.
class UpdaterController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    static constexpr std::chrono::milliseconds launchProbeDelay{1500};
    static constexpr std::chrono::seconds updateProbeInterval{1800};

    explicit UpdaterController(std::unique_ptr<UpdateChecker> checker,
                               std::shared_ptr<Scheduler> scheduler = Scheduler::system(), QObject *parent = nullptr);
    // The checker of the configured feed, or none.
    static std::unique_ptr<UpdateChecker> configuredChecker();

    bool isStarted() const { return m_checker != nullptr; }

    const std::optional<AvailableUpdate> &availableUpdate() const { return m_availableUpdate; }
    // Every write is announced, an equal value included.
    void setAvailableUpdate(std::optional<AvailableUpdate> update);

    // A silent probe, unless not due: a forced one skips only the 30-minute gate.
    void probeForUpdatesIfDue(bool force);
    // Clears availableUpdate and hands over to the checker's user-initiated check.
    void checkForUpdatesInteractively();

    // Whether "Check for Updates..." may run now; false for good when not started.
    bool canCheckForUpdates() const;

signals:
    void availableUpdateChanged();
    void canCheckForUpdatesChanged(bool canCheck);
    // What a user-initiated check has to tell the user.
    void notice(const QString &text);

private:
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<UpdateChecker> m_checker;
    std::optional<AvailableUpdate> m_availableUpdate;
    std::optional<Scheduler::Duration> m_lastUpdateProbe;
};

} // namespace cobblewick
