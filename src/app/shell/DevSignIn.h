#pragma once

#include "platform/Scheduler.h"

#include <QLatin1StringView>
#include <QStringList>

#include <memory>

namespace cobblewick {

class AppModel;
class CobblewickApp;

// The development sign-in at start (`--dev-sign-in`) and on the sign-in screen, for the demo
// against the stand-in backend. Only development builds (COBBLEWICK_DEV_SIGN_IN) link it into the program, so a
// release build has no way to send a token made on the computer.
class DevSignIn {
public:
    static constexpr QLatin1StringView option{"--dev-sign-in"};

    // Removes the option from `arguments`, so it is never handed to a running instance;
    // true when it was there.
    static bool take(QStringList &arguments);
    // Signs in as the demonstration coach; a failure shows as any sign-in's does. While the
    // backend cannot be reached it is tried again on the reads' backoff on `clock`, until it
    // is answered or the account is signed in otherwise: what is held waits behind it.
    static void start(AppModel &model, std::shared_ptr<Scheduler> clock = Scheduler::system());
    // Every window's sign-in screen offers it, so a sign-out has a way back in.
    static void offer(CobblewickApp &app);
};

} // namespace cobblewick
