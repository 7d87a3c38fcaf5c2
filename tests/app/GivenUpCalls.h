#pragma once

// Tells of every HTTP call of the main thread that its client gave up on (timed out or
// cancelled) as it ends, before anything awaiting it resumes: a request the peer holds keeps
// its connection after that until the client's HTTP thread closes it.

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>

#include <functional>

namespace cobblewick::testing {

class GivenUpCalls final : public QObject {
public:
    explicit GivenUpCalls(std::function<void(QNetworkReply *)> givenUp)
        : m_givenUp(std::move(givenUp))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~GivenUpCalls() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The access managers are found as their replies are made (made as their children).
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *session = event->type() == QEvent::ChildAdded ? qobject_cast<QNetworkAccessManager *>(watched) : nullptr;
        if (session && !m_sessions.contains(session)) {
            m_sessions.insert(session);
            connect(session, &QObject::destroyed, this, [this, session] { m_sessions.remove(session); });
            connect(session, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
                if (reply->error() == QNetworkReply::OperationCanceledError)
                    m_givenUp(reply);
            });
        }
        return false;
    }

private:
    std::function<void(QNetworkReply *)> m_givenUp;
    QSet<QObject *> m_sessions;
};

} // namespace cobblewick::testing
