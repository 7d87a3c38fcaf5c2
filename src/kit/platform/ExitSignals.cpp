#include "platform/ExitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace cobblewick {

namespace {

volatile sig_atomic_t g_writeEnd = -1;

void onSignal(int signal)
{
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &number, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(QObject *parent)
    : QObject(parent)
{
    Q_ASSERT(g_writeEnd == -1);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_sockets) != 0) {
        qWarning("exit signals are not handled: %s", std::strerror(errno));
        return;
    }
    g_writeEnd = m_sockets[0];
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::take);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handled); ++i)
        ::sigaction(handled[i], &action, &m_former[i]);
    m_installed = true;
}

ExitSignals::~ExitSignals()
{
    restore();
    g_writeEnd = -1;
    for (int socket : m_sockets) {
        if (socket >= 0)
            ::close(socket);
    }
}

void ExitSignals::restore()
{
    if (!m_installed)
        return;
    for (std::size_t i = 0; i < std::size(handled); ++i)
        ::sigaction(handled[i], &m_former[i], nullptr);
    m_installed = false;
}

void ExitSignals::take()
{
    unsigned char number = 0;
    if (::read(m_sockets[1], &number, 1) != 1)
        return;
    // Whatever follows while the first is handled ends the process as it would have.
    const bool first = m_installed;
    restore();
    if (first)
        emit received(number);
}

} // namespace cobblewick
