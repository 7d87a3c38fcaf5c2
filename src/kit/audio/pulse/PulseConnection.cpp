/*
 * Owns a threaded mainloop and one context on it. connect builds both, connects without spawning a
 * server, starts the event thread, then under the lock waits for the context to be ready,
 * subscribes to server events and reads the current default sink and source. Each query takes the
 * lock and starts an operation whose callback fills a struct on the caller's stack and signals the
 * mainloop. The caller waits in waitLocked, which also ends on a timer or on context failure.
 * Callbacks run on the event thread and report a lost server or a changed default device through
 * notify.
 */
#include "audio/pulse/PulseConnection.h"

#include "audio/pulse/PulseError.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <QCoreApplication>

namespace cobblewick {

namespace {

// Collects the result of one source query.
struct SourceQuery {
    // Signalled by the callback so that the waiting caller wakes.
    pa_threaded_mainloop *mainloop;
    bool done = false;
    std::optional<PulseConnection::SourceInfo> info;
};

bool startsWith(const pa_proplist *props, const char *key, const char *prefix)
{
    const char *value = props ? pa_proplist_gets(props, key) : nullptr;
    return value && QByteArray(value).startsWith(prefix);
}

void sourceInfoArrived(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *query = static_cast<SourceQuery *>(userdata);
    // The callback runs once per entry and then once with eol set; only the first entry is kept.
    if (eol == 0 && info && !query->info) {
        PulseConnection::SourceInfo result;
        result.index = info->index;
        result.name = info->name;
        result.sampleRate = info->sample_spec.rate;
        // pipewire-pulse names every driver "PipeWire"; there the canceller shows in its node group.
        result.echoCancelled = QByteArray(info->driver).contains("echo-cancel")
            || startsWith(info->proplist, "node.link-group", "echo-cancel-")
            || startsWith(info->proplist, "node.group", "echo-cancel-");
        query->info = result;
    }
    // eol is non-zero at the end of the list and also on failure, so the wait ends in both cases.
    if (eol != 0) {
        query->done = true;
        pa_threaded_mainloop_signal(query->mainloop, 0);
    }
}

// Collects the server's default devices.
struct DefaultsQuery {
    pa_threaded_mainloop *mainloop;
    bool done = false;
    // Tells a failed query (info is null) apart from a server that reports empty device names.
    bool answered = false;
    QByteArray sink;
    QByteArray source;
};

void defaultsArrived(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *query = static_cast<DefaultsQuery *>(userdata);
    // A null info means the query failed. done is still set so the waiter does not sit until the
    // timeout.
    if (info) {
        query->answered = true;
        query->sink = info->default_sink_name;
        query->source = info->default_source_name;
    }
    query->done = true;
    pa_threaded_mainloop_signal(query->mainloop, 0);
}

// Collects the monitor source of one sink.
struct MonitorQuery {
    pa_threaded_mainloop *mainloop;
    bool done = false;
    QByteArray monitor;
};

void sinkInfoArrived(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    auto *query = static_cast<MonitorQuery *>(userdata);
    // The first sink that has a monitor wins, as with sources.
    if (eol == 0 && info && query->monitor.isEmpty() && info->monitor_source_name)
        query->monitor = info->monitor_source_name;
    if (eol != 0) {
        query->done = true;
        pa_threaded_mainloop_signal(query->mainloop, 0);
    }
}

// Set by the mainloop timer so that waitLocked stops waiting.
struct Timeout {
    pa_threaded_mainloop *mainloop;
    bool expired = false;
};

void timeoutExpired(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *timeout = static_cast<Timeout *>(userdata);
    timeout->expired = true;
    pa_threaded_mainloop_signal(timeout->mainloop, 0);
}

} // namespace

struct PulseConnection::Callbacks {
    static void stateChanged(pa_context *context, void *userdata)
    {
        auto *self = static_cast<PulseConnection *>(userdata);
        const pa_context_state_t state = pa_context_get_state(context);
        // m_ready only becomes true at READY, so a failure during the first connect is thrown by
        // connect instead of being reported. A later loss is reported exactly once.
        if (state == PA_CONTEXT_READY) {
            self->m_ready = true;
        } else if (!PA_CONTEXT_IS_GOOD(state) && self->m_ready) {
            self->m_ready = false;
            self->notify(QStringLiteral("sound server lost"));
        }
        // Every state change wakes connect's wait, which then checks the state again.
        pa_threaded_mainloop_signal(self->m_mainloop, 0);
    }

    static void serverInfoArrived(pa_context *, const pa_server_info *info, void *userdata)
    {
        auto *self = static_cast<PulseConnection *>(userdata);
        if (info) {
            const QByteArray sink = info->default_sink_name;
            const QByteArray source = info->default_source_name;
            // The first answer only records the devices in use.
            const bool known = !self->m_defaultSink.isNull() || !self->m_defaultSource.isNull();
            // Any difference counts: one device name changing is enough.
            const bool changed = sink != self->m_defaultSink || source != self->m_defaultSource;
            // A null name is stored as empty so the next answer counts as known. For example, a
            // first answer with sink "a" and no source stores "a" and "", and later answers are
            // then compared with those.
            self->m_defaultSink = sink.isNull() ? QByteArray("") : sink;
            self->m_defaultSource = source.isNull() ? QByteArray("") : source;
            if (known && changed)
                self->notify(QStringLiteral("audio route changed"));
        }
        // Wakes the wait in connect on its first server-info operation.
        pa_threaded_mainloop_signal(self->m_mainloop, 0);
    }

    static void subscriptionEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t, void *userdata)
    {
        // Only server-facility events, where default devices change, trigger a new read.
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
            return;
        // Nobody waits on this operation: serverInfoArrived compares the answer with the stored
        // devices, so the handle is released at once.
        if (pa_operation *op = pa_context_get_server_info(context, &serverInfoArrived, userdata))
            pa_operation_unref(op);
    }
};

std::shared_ptr<PulseConnection> PulseConnection::connect(EventHandler onEvent)
{
    // Held by a shared_ptr from the start, so a throw below destroys it and close frees whatever
    // was built.
    std::shared_ptr<PulseConnection> connection(new PulseConnection(std::move(onEvent)));
    const QString what = QStringLiteral("connect to sound server");

    connection->m_mainloop = pa_threaded_mainloop_new();
    if (!connection->m_mainloop)
        throw PulseError(what, PA_ERR_INTERNAL);
    pa_threaded_mainloop_set_name(connection->m_mainloop, "cobblewick-pulse");

    pa_proplist *props = pa_proplist_new();
    const QByteArray appName = QCoreApplication::applicationName().toUtf8();
    // An empty application name falls back to the fixed one.
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, appName.isEmpty() ? "Cobblewick" : appName.constData());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "app.cobblewick");
    connection->m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(connection->m_mainloop),
                                                         "Cobblewick", props);
    pa_proplist_free(props);
    if (!connection->m_context)
        throw PulseError(what, PA_ERR_INTERNAL);
    // Set before connecting, so no state transition is missed.
    pa_context_set_state_callback(connection->m_context, &Callbacks::stateChanged, connection.get());

    // Never start a server of our own: capture simply fails when there is none.
    if (pa_context_connect(connection->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw PulseError(what, pa_context_errno(connection->m_context));
    // From here on, callbacks run on the mainloop's thread.
    if (pa_threaded_mainloop_start(connection->m_mainloop) < 0)
        throw PulseError(what, PA_ERR_INTERNAL);

    // The lock is held from here on. It is declared after connection, so on a throw it is released
    // before the connection's destructor runs.
    Locker lock(*connection);
    pa_context *context = connection->m_context;
    // settled is false only when the timer fired or the context failed first. A timeout is then
    // reported as PA_ERR_TIMEOUT, not as the context's errno.
    const bool settled = connection->waitLocked([context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (pa_context_get_state(context) != PA_CONTEXT_READY)
        throw PulseError(what, settled ? pa_context_errno(context) : int(PA_ERR_TIMEOUT));

    // The callback is set before subscribing, so the first event is not lost.
    pa_context_set_subscribe_callback(context, &Callbacks::subscriptionEvent, connection.get());
    if (pa_operation *op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
        pa_operation_unref(op);
    PulseConnection *self = connection.get();
    // Both stored names are still null here, so this first answer only records the devices and
    // sends no notify. A failed start just leaves them null.
    if (pa_operation *op = pa_context_get_server_info(context, &Callbacks::serverInfoArrived, self)) {
        connection->waitLocked([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        pa_operation_unref(op);
    }
    return connection;
}

PulseConnection::Locker::Locker(const PulseConnection &connection) : m_mainloop(connection.m_mainloop)
{
    pa_threaded_mainloop_lock(m_mainloop);
}

PulseConnection::Locker::~Locker()
{
    pa_threaded_mainloop_unlock(m_mainloop);
}

PulseConnection::~PulseConnection()
{
    close();
}

void PulseConnection::close()
{
    // close may run on a partly built connection. A null mainloop means there is nothing to free,
    // and a second call does nothing.
    if (!m_mainloop)
        return;
    if (m_context) {
        Locker lock(*this);
        // The callbacks are cleared under the lock so that none reaches this object once it is
        // gone.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    // The Locker's scope has ended: the mainloop is stopped without its lock held.
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
}

bool PulseConnection::isAlive() const
{
    Locker lock(*this);
    // m_context is null after close.
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

int PulseConnection::lastError() const
{
    return pa_context_errno(m_context);
}

bool PulseConnection::waitLocked(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    Timeout timer{m_mainloop, false};
    // The deadline is in microseconds on the realtime clock: the 5000 ms default gives now +
    // 5,000,000.
    const pa_usec_t deadline = pa_rtclock_now() + pa_usec_t(timeout.count()) * PA_USEC_PER_MSEC;
    // The event may be null. The wait then ends only on done or on context failure.
    pa_time_event *event = pa_context_rttime_new(m_context, deadline, &timeoutExpired, &timer);
    bool result = true;
    while (!done()) {
        // Checked after every wake-up, because any signal on the mainloop wakes every waiter, not
        // only the one this predicate waits for.
        if (timer.expired || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
            result = false;
            break;
        }
        // Releases the lock while waiting, so callbacks on the event thread can run.
        pa_threaded_mainloop_wait(m_mainloop);
    }
    // The timer is freed whether or not it fired, so it never touches timer, a local, after
    // return.
    if (event)
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(event);
    return result;
}

void PulseConnection::notify(const QString &reason) const
{
    // The handler may be empty.
    if (m_onEvent)
        m_onEvent(reason);
}

std::optional<PulseConnection::SourceInfo> PulseConnection::sourceInfo(const QByteArray &name)
{
    // name and this are captured by reference; the lambda only runs inside querySource.
    return querySource([&](void *query) {
        return pa_context_get_source_info_by_name(m_context, name.constData(), &sourceInfoArrived, query);
    });
}

std::optional<PulseConnection::SourceInfo> PulseConnection::sourceInfo(std::uint32_t index)
{
    return querySource([&](void *query) {
        return pa_context_get_source_info_by_index(m_context, index, &sourceInfoArrived, query);
    });
}

std::optional<PulseConnection::SourceInfo> PulseConnection::querySource(const std::function<pa_operation *(void *query)> &begin)
{
    Locker lock(*this);
    SourceQuery query{m_mainloop, false, std::nullopt};
    // If begin returns null, nothing was started and the result stays empty.
    finishLocked(begin(&query), query.done);
    return query.info;
}

std::optional<PulseConnection::Defaults> PulseConnection::defaults()
{
    Locker lock(*this);
    DefaultsQuery query{m_mainloop, false, false, {}, {}};
    finishLocked(pa_context_get_server_info(m_context, &defaultsArrived, &query), query.done);
    // A null operation, a timeout and a null info all leave answered false.
    if (!query.answered)
        return std::nullopt;
    return Defaults{query.sink, query.source};
}

std::optional<PulseConnection::SourceInfo> PulseConnection::defaultSource()
{
    const auto current = defaults();
    // An empty default-source name means there is no default.
    if (!current || current->source.isEmpty())
        return std::nullopt;
    return sourceInfo(current->source);
}

std::optional<PulseConnection::SourceInfo> PulseConnection::defaultSinkMonitor()
{
    const auto current = defaults();
    if (!current || current->sink.isEmpty())
        return std::nullopt;
    // The lock's scope ends before sourceInfo, which takes the lock itself.
    QByteArray monitor;
    {
        Locker lock(*this);
        MonitorQuery query{m_mainloop, false, {}};
        finishLocked(pa_context_get_sink_info_by_name(m_context, current->sink.constData(), &sinkInfoArrived, &query),
                     query.done);
        monitor = query.monitor;
    }
    // The sink was not found or has no monitor.
    if (monitor.isEmpty())
        return std::nullopt;
    return sourceInfo(monitor);
}

void PulseConnection::finishLocked(pa_operation *op, const bool &done)
{
    if (!op)
        return;
    // The outcome of the wait is not needed: the operation is cancelled either way.
    waitLocked([&done] { return done; });
    // The answer lives on the caller's stack: none may reach it after a timeout.
    pa_operation_cancel(op);
    pa_operation_unref(op);
}

} // namespace cobblewick
