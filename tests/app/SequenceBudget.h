#pragma once

// The budget of a random-sequence test (RapidCheck): small in CI, larger on demand.

#include <QByteArray>
#include <QtGlobal>

#include <iostream>
#include <string>

namespace cobblewick::testing {

struct SequenceBudget {
    // The environment variable that sets how many sequences run.
    const char *variable;

    // Puts the budget into RC_PARAMS, leaving what it already says: `sequences` of at most
    // `maxSize` steps. The CI budget replays the same sequences each run; a longer run draws
    // its own.
    void apply(const QByteArray &sequences, int maxSize) const
    {
        const bool asked = qEnvironmentVariableIsSet(variable);
        QByteArray params = qgetenv("RC_PARAMS");
        if (!params.contains("max_success"))
            params += " max_success=" + (asked ? qgetenv(variable) : sequences);
        if (!params.contains("max_size"))
            params += " max_size=" + QByteArray::number(maxSize);
        if (!params.contains("seed") && !params.contains("reproduce") && !asked)
            params += " seed=1";
        qputenv("RC_PARAMS", params.trimmed());
    }

    // A longer run takes longer than Qt Test's watchdog allows a test function.
    void liftWatchdog() const
    {
        if (qEnvironmentVariableIsSet(variable) && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    }

    // trace: a hash of what the sequences did, the same for the same seed on any machine.
    static void report(const char *what, int sequences, int steps, bool held, const QByteArray &trace = {})
    {
        std::cout << what << ": " << sequences << " sequences, " << steps << " steps"
                  << (trace.isEmpty() ? std::string() : ", trace " + trace.toStdString()) << std::endl;
        if (!held)
            std::cout << "Replay the shrunk sequence above with the RC_PARAMS that RapidCheck printed "
                         "(reproduce=...), or the whole run with its seed (RC_PARAMS=\"seed=N\")."
                      << std::endl;
    }
};

} // namespace cobblewick::testing
