#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace cobblewick::testing {

// A helper program a test runs beside itself, its input and output on pipes. It is started
// with posix_spawn, not QProcess: Qt starts its children with a clone that shares the
// parent's memory, which ThreadSanitizer handles as a fork inside the parent itself, so
// that a threaded test stops being checked and dies at its next new thread.
class HelperProcess {
public:
    HelperProcess(const QString &program, const QStringList &arguments);
    // Kills it if it still runs, and waits for its end.
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    bool started() const { return m_pid > 0; }
    // The next line of its output with its line break; what is left when its output ends or
    // nothing comes for 30 s.
    QByteArray readLine();
    void closeInput();
    void kill();
    // Waits for its end: its wait status (see waitpid), -1 when it did not start.
    int wait();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_status = -1;
    bool m_reaped = false;
};

} // namespace cobblewick::testing
