/*
 * Carries termination signals from the asynchronous handler to the Qt event loop through a socket
 * pair. The handler only counts the signal and writes its number as one byte; take() reads the
 * bytes on the loop's thread and emits received for the first and repeated for later ones. The
 * constructor creates the pair and the notifier before it installs any handler. The destructor
 * puts the former handlers back before it clears the write end and closes the sockets.
 */
#include "platform/ExitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace cobblewick {

namespace {

// Read inside the handler, so it is a plain sig_atomic_t; it is -1 while no instance exists.
volatile sig_atomic_t g_writeEnd = -1;
// Counts all handled signals together; the handler may only use an atomic that is lock-free.
std::atomic<int> g_count{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onSignal(int signal)
{
    // The default action rather than _exit(): whoever sent it sees the process ended by it,
    // as a shell does when it stops a loop on Ctrl+C.
    if (g_count.fetch_add(1) + 1 >= ExitSignals::endingCount) {
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        ::sigaction(signal, &defaultAction, nullptr);
        // The signal is blocked while its own handler runs; unblocking it lets raise() deliver it
        // at once under the default action.
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
        ::raise(signal);
        return;
    }
    // The write may change errno, and the code the signal interrupted must still find its own
    // value.
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    // The socket is non-blocking, so a full buffer drops the byte instead of stalling the handler.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &number, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(QObject *parent)
    : QObject(parent)
{
    // Only one instance may exist, because the handler writes to a single global end.
    Q_ASSERT(g_writeEnd == -1);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_sockets) != 0) {
        qWarning("exit signals are not handled: %s", std::strerror(errno));
        return;
    }
    g_writeEnd = m_sockets[0];
    g_count = 0;
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::take);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handled); ++i) {
        // Whoever started us asked for it to be ignored (nohup): it stays so.
        if (::sigaction(handled[i], nullptr, &m_former[i]) != 0 || m_former[i].sa_handler == SIG_IGN)
            continue;
        m_taken[i] = ::sigaction(handled[i], &action, nullptr) == 0;
    }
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
    for (std::size_t i = 0; i < std::size(handled); ++i) {
        if (m_taken[i])
            ::sigaction(handled[i], &m_former[i], nullptr);
        m_taken[i] = false;
    }
}

void ExitSignals::take()
{
    unsigned char number = 0;
    // One activation may stand for several bytes, so the loop reads until the non-blocking socket
    // is empty.
    while (::read(m_sockets[1], &number, 1) == 1) {
        if (std::exchange(m_received, true))
            emit repeated(number);
        else
            emit received(number);
    }
}

} // namespace cobblewick
