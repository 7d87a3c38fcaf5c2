#pragma once

#include <stop_token>

namespace cobblewick {

// Lets a caller abandon a backend call: cancel() aborts the transfer, and the call ends
// with the Cancelled error. Copies share one state, so the caller keeps one copy and
// hands another to the call. Safe to cancel from any thread; cancelling twice is harmless.
class CancellationToken {
public:
    CancellationToken() = default;

    void cancel() const noexcept { m_source.request_stop(); }
    bool isCancelled() const noexcept { return m_source.stop_requested(); }

    // For std::stop_callback registrations by the operations that honour the token.
    std::stop_token stopToken() const noexcept { return m_source.get_token(); }

private:
    mutable std::stop_source m_source;
};

} // namespace cobblewick
