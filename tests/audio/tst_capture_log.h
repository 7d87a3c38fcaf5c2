#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstring>

// Collects the capture engine's log lines ("app.cobblewick.AudioCapture") while installed.
class CaptureLog {
public:
    CaptureLog()
    {
        QMutexLocker lock(&mutex());
        instance() = this;
        m_previous = qInstallMessageHandler(&CaptureLog::handle);
    }
    ~CaptureLog()
    {
        QMutexLocker lock(&mutex());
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
            if (context.category && std::strcmp(context.category, "app.cobblewick.AudioCapture") == 0)
                self->m_lines.append(message);
            previous = self->m_previous;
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

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};
