/*
 * Starts a helper program with posix_spawn, with one pipe feeding its standard input and another
 * carrying its standard output back. The test can then read that output a line at a time, close
 * the input, kill the program and reap it. If a pipe or the spawn fails, m_pid stays -1, so
 * started() is false. The destructor closes the input first, then kills and reaps the program,
 * then closes the output.
 */
#include "HelperProcess.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace cobblewick::testing {

namespace {

// Closes only a valid descriptor and always leaves it at -1, so calling it again, as closeInput
// and then the destructor do, does nothing.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

HelperProcess::HelperProcess(const QString &program, const QStringList &arguments)
{
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return;
    }
    // dup2 clears the close-on-exec flag of the copies the child keeps.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is the program path itself, and posix_spawn does no PATH lookup, so the path must
    // name the file.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        m_pid = pid;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    m_output = output[0];
}

HelperProcess::~HelperProcess()
{
    closeInput();
    kill();
    wait();
    closeFd(m_output);
}

QByteArray HelperProcess::readLine()
{
    QByteArray line;
    char c = 0;
    pollfd ready{m_output, POLLIN, 0};
    // Reads one byte at a time, so nothing after the line break is taken from the pipe. Each byte
    // waits up to 30 s.
    while (m_output >= 0 && ::poll(&ready, 1, 30000) == 1 && ::read(m_output, &c, 1) == 1) {
        line += c;
        if (c == '\n')
            break;
    }
    return line;
}

void HelperProcess::closeInput()
{
    closeFd(m_input);
}

void HelperProcess::kill()
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, SIGKILL);
}

int HelperProcess::wait()
{
    if (m_pid > 0 && !m_reaped) {
        int status = 0;
        pid_t reaped = -1;
        // Retries when a signal interrupts it. Any other failure stores -1 and still marks the
        // child reaped, so it is never waited on again.
        while ((reaped = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) { }
        m_reaped = true;
        m_status = reaped == m_pid ? status : -1;
    }
    return m_status;
}

} // namespace cobblewick::testing
