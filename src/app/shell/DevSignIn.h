#pragma once

#include <QLatin1StringView>
#include <QStringList>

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
    // Signs in as the demonstration coach; a failure shows as any sign-in's does.
    static void start(AppModel &model);
    // Every window's sign-in screen offers it, so a sign-out has a way back in.
    static void offer(CobblewickApp &app);
};

} // namespace cobblewick
