#pragma once

// Shared by the backend client's test files.

#include "api/APIError.h"
#include "platform/Cancelled.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QTimer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace cobblewick::testing {

// Secrets the tests hand to the client; none may ever show up in a log line.
inline const QString secretToken = QStringLiteral("tok-5ecret-B3arer-7f1c");
inline const QString secretPassword = QStringLiteral("pw-5ecret-9d2e");
inline const QString secretIdToken = QStringLiteral("idt-5ecret-3a8b");
inline const QString secretAccessToken = QStringLiteral("gat-5ecret-41cc");
inline const QString secretRefreshToken = QStringLiteral("grt-5ecret-0e77");

inline QStringList secrets()
{
    return {secretToken, secretPassword, secretIdToken, secretAccessToken, secretRefreshToken};
}

// Captures every log message (all categories, debug included) from install() on, and passes
// all but debug chatter on to the handler that was there before (QTest's).
class LogCapture {
public:
    static void install()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    static void uninstall()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // Secrets that appeared in any captured message.
    static QStringList leakedSecrets()
    {
        QMutexLocker lock(&s_mutex);
        QStringList leaked;
        for (const QString &secret : secrets()) {
            if (s_log.contains(secret))
                leaked.append(secret);
        }
        return leaked;
    }
    static qsizetype capturedLength()
    {
        QMutexLocker lock(&s_mutex);
        return s_log.size();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&s_mutex);
            s_log += message + u'\n';
        }
        if (s_previous && type != QtDebugMsg)
            s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QString s_log;
    static inline QtMessageHandler s_previous = nullptr;
};

// How a call ended.
struct Outcome {
    bool ok = false;
    bool cancelled = false;
    std::optional<APIError> apiError;
    QString otherError; // what() of any other exception

    bool succeeded() const { return ok; }
    QString describe() const
    {
        if (ok)
            return QStringLiteral("succeeded");
        if (cancelled)
            return QStringLiteral("cancelled");
        if (apiError)
            return QStringLiteral("APIError: ") + apiError->errorDescription();
        return QStringLiteral("other error: ") + otherError;
    }
};

namespace detail {

template<class T, class V>
QCoro::Task<> record(QCoro::Task<T> task, Outcome &outcome, std::optional<V> *value, QEventLoop &loop, bool &done)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T result = co_await task;
            if (value)
                value->emplace(std::move(result));
        }
        outcome.ok = true;
    } catch (const APIError &e) {
        outcome.apiError = e;
    } catch (const Cancelled &) {
        outcome.cancelled = true;
    } catch (const std::exception &e) {
        outcome.otherError = QString::fromUtf8(e.what());
    }
    done = true;
    loop.quit();
}

} // namespace detail

// Runs the task to its end (event loop running) and records how it ended; value receives
// the result of a task that has one. QCoro::waitFor would hang on a task that throws.
template<class T, class V = std::conditional_t<std::is_void_v<T>, int, T>>
Outcome outcomeOf(QCoro::Task<T> task, std::optional<V> *value = nullptr)
{
    Outcome outcome;
    QEventLoop loop;
    bool done = false;
    auto recorder = detail::record(std::move(task), outcome, value, loop, done);
    if (!done) {
        // Only a guard against a hung call; real replies take milliseconds.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        outcome.otherError = QStringLiteral("the call did not finish");
    return outcome;
}

} // namespace cobblewick::testing
