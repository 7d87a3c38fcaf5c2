/*
 * Gathers the messages logged under one category by putting its own Qt message handler in place
 * while the object lives, and passes messages on to the handler it replaced. One static instance
 * pointer and one static mutex are shared by the constructor, destructor, reader methods and the
 * static handle callback, which reaches the object only through that pointer.
 */
#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstring>

// Collects the log lines of one category (the capture engine's unless told) while installed;
// a quiet log keeps its category's lines out of the test output.
class CaptureLog {
public:
    explicit CaptureLog(const char *category = "app.cobblewick.AudioCapture", bool quiet = false)
        : m_category(category), m_quiet(quiet)
    {
        QMutexLocker lock(&mutex());
        instance() = this;
        // The handler is installed under the mutex after the instance is set, so handle never sees
        // its own handler without an object.
        m_previous = qInstallMessageHandler(&CaptureLog::handle);
    }
    ~CaptureLog()
    {
        QMutexLocker lock(&mutex());
        // The replaced handler is restored before the pointer is cleared.
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return m_lines;
    }
    int count(const QString &line) const { return int(lines().count(line)); }
    bool containsPrefix(const QString &prefix) const
    {
        const QStringList all = lines();
        return std::any_of(all.begin(), all.end(), [&](const QString &l) { return l.startsWith(prefix); });
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&mutex());
            CaptureLog *self = instance();
            if (!self)
                return;
            // Messages without a category never match.
            const bool mine = context.category && std::strcmp(context.category, self->m_category) == 0;
            if (mine)
                self->m_lines.append(message);
            // A quiet log drops its own category's lines. Lines of every other category still
            // reach the previous handler, which is called after the lock is released.
            previous = mine && self->m_quiet ? nullptr : self->m_previous;
        }
        if (previous)
            previous(type, context, message);
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static CaptureLog *&instance()
    {
        static CaptureLog *current = nullptr;
        return current;
    }

    const char *const m_category;
    const bool m_quiet;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};
