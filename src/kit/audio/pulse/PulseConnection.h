#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

namespace cobblewick {

// One connection to the sound server with its own event thread (a PulseAudio threaded
// mainloop). Streams made on it run their callbacks on that thread. Server events that
// change where audio comes from (a new default source or sink, the server going away) are
// reported to the event handler, also on that thread.
class PulseConnection {
public:
    using EventHandler = std::function<void(const QString &reason)>;

    struct SourceInfo {
        std::uint32_t index = 0;
        QByteArray name;
        double sampleRate = 0;
        // The source is the output of an echo canceller: PulseAudio's module-echo-cancel or
        // PipeWire's echo-cancel module (whose nodes it groups as "echo-cancel-...").
        bool echoCancelled = false;
    };

    // Connects to the server libpulse finds (PULSE_SERVER, the user's runtime folder), never
    // spawning one. Throws PulseError ("connect to sound server").
    static std::shared_ptr<PulseConnection> connect(EventHandler onEvent = {});
    ~PulseConnection();

    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // False once the server connection has failed; a new connection is needed then.
    bool isAlive() const;

    // A source by its real name or by index.
    std::optional<SourceInfo> sourceInfo(const QByteArray &name);
    std::optional<SourceInfo> sourceInfo(std::uint32_t index);
    // The server's default source, and the monitor of its default sink, as they are now,
    // resolved to real devices here: not every server resolves the aliases
    // ("@DEFAULT_MONITOR@" names the default source on PipeWire).
    std::optional<SourceInfo> defaultSource();
    std::optional<SourceInfo> defaultSinkMonitor();

    // Holds the mainloop lock for a scope; never taken on the event thread itself.
    class Locker {
    public:
        explicit Locker(const PulseConnection &connection);
        ~Locker();
        Locker(const Locker &) = delete;
        Locker &operator=(const Locker &) = delete;

    private:
        pa_threaded_mainloop *m_mainloop;
    };

    // For the stream layer.
    pa_threaded_mainloop *mainloop() const { return m_mainloop; }
    pa_context *context() const { return m_context; }
    int lastError() const;
    // With the mainloop lock held: waits until done() or the context fails or the time is up.
    bool waitLocked(const std::function<bool()> &done, std::chrono::milliseconds timeout = defaultTimeout);
    // Called on the event thread to report a restart trigger.
    void notify(const QString &reason) const;

    static constexpr std::chrono::milliseconds defaultTimeout{5000};

private:
    struct Callbacks;
    friend struct Callbacks;

    explicit PulseConnection(EventHandler onEvent) : m_onEvent(std::move(onEvent)) {}
    void close();
    std::optional<SourceInfo> querySource(const std::function<pa_operation *(void *query)> &begin);
    struct Defaults {
        QByteArray sink;
        QByteArray source;
    };
    std::optional<Defaults> defaults();
    // With the lock held: waits for an operation whose answer lands on the caller's stack.
    void finishLocked(pa_operation *op, const bool &done);

    const EventHandler m_onEvent;
    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
    bool m_ready = false; // guarded by the mainloop lock
    QByteArray m_defaultSink;
    QByteArray m_defaultSource;
};

} // namespace cobblewick
