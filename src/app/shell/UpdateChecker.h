#pragma once

#include "shell/AvailableUpdate.h"

#include <QObject>

namespace cobblewick {

// What the update controller asks of whatever finds and hands over updates. Silent checks
// report through updateFound or noUpdateFound; a user-initiated check is the checker's own
// business from start to end (it may open a page or say that nothing is newer).
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual bool isUpdateInProgress() const = 0;
    virtual bool canCheckForUpdates() const = 0;

    // Asks whether an update exists, showing nothing.
    virtual void checkForUpdateInformation() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;

signals:
    void updateFound(const cobblewick::AvailableUpdate &update);
    void noUpdateFound();
    void canCheckForUpdatesChanged(bool canCheck);
    // Something a user-initiated check has to say ("up to date", a failure).
    void userNotice(const QString &text);
};

} // namespace cobblewick
