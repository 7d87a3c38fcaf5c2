/*
 * Owns the optional update checker and turns its signals into the controller's state: found and
 * not-found reports set or clear the available update, while availability changes and user notices
 * are passed on. Silent probes are throttled on the scheduler's clock, and one is scheduled when
 * the controller is made.
 */
#include "shell/UpdaterController.h"

#include "shell/FeedUpdateChecker.h"

namespace cobblewick {

UpdaterController::UpdaterController(std::unique_ptr<UpdateChecker> checker, std::shared_ptr<Scheduler> scheduler,
                                     QObject *parent)
    : QObject(parent)
    , m_scheduler(std::move(scheduler))
    , m_checker(std::move(checker))
{
    // Without a checker nothing is connected or scheduled, so the controller stays inert.
    if (!m_checker)
        return;
    connect(m_checker.get(), &UpdateChecker::updateFound, this,
            [this](const AvailableUpdate &update) { setAvailableUpdate(update); });
    // Whatever the reason, nothing found means no banner; the reason is not shown.
    connect(m_checker.get(), &UpdateChecker::noUpdateFound, this, [this] { setAvailableUpdate(std::nullopt); });
    connect(m_checker.get(), &UpdateChecker::canCheckForUpdatesChanged, this,
            &UpdaterController::canCheckForUpdatesChanged);
    connect(m_checker.get(), &UpdateChecker::userNotice, this, &UpdaterController::notice);
    // The launch probe is forced, though with no probe recorded yet the interval gate would pass
    // it anyway.
    m_scheduler->schedule(this, launchProbeDelay, [this] { probeForUpdatesIfDue(true); });
}

std::unique_ptr<UpdateChecker> UpdaterController::configuredChecker()
{
    const std::optional<QUrl> feed = FeedUpdateChecker::configuredFeed();
    // No configured feed gives no checker, which leaves the controller unstarted.
    if (!feed)
        return nullptr;
    FeedUpdateChecker::Options options;
    options.feed = *feed;
    return std::make_unique<FeedUpdateChecker>(std::move(options));
}

void UpdaterController::setAvailableUpdate(std::optional<AvailableUpdate> update)
{
    m_availableUpdate = std::move(update);
    emit availableUpdateChanged();
}

void UpdaterController::probeForUpdatesIfDue(bool force)
{
    if (!m_checker || !m_checker->automaticallyChecksForUpdates() || m_checker->isUpdateInProgress())
        return;
    // The monotonic clock: setting the system clock back must not hold probes off.
    const Scheduler::Duration now = m_scheduler->now();
    // With probes at 0 s and 1799 s, the second is skipped; one at 1800 s runs. A skipped probe
    // leaves the recorded time as it was.
    if (!force && m_lastUpdateProbe && now - *m_lastUpdateProbe < updateProbeInterval)
        return;
    // The time is recorded before the check runs, so it counts whether or not the check finds
    // anything.
    m_lastUpdateProbe = now;
    m_checker->checkForUpdateInformation();
}

void UpdaterController::checkForUpdatesInteractively()
{
    if (!m_checker)
        return;
    // Clearing first hides any banner left from an earlier silent probe while the user's own check
    // runs.
    setAvailableUpdate(std::nullopt);
    m_checker->checkForUpdates();
}

bool UpdaterController::canCheckForUpdates() const
{
    return m_checker && m_checker->canCheckForUpdates();
}

} // namespace cobblewick
