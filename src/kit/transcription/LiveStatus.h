#pragma once

#include <QMetaType>
#include <QString>

namespace cobblewick {

// The state of the live captions. Equal when the kinds are equal and, for failed, the
// messages too.
class LiveStatus {
public:
    enum class Kind { idle, connecting, live, reconnecting, failed };

    LiveStatus() = default;
    static LiveStatus idle() { return LiveStatus(Kind::idle, {}); }
    static LiveStatus connecting() { return LiveStatus(Kind::connecting, {}); }
    static LiveStatus live() { return LiveStatus(Kind::live, {}); }
    static LiveStatus reconnecting() { return LiveStatus(Kind::reconnecting, {}); }
    // Captions are unavailable; the message is shown as it comes.
    static LiveStatus failed(const QString &message) { return LiveStatus(Kind::failed, message); }

    Kind kind() const { return m_kind; }
    // The failure text; empty for the other kinds.
    const QString &message() const { return m_message; }

    friend bool operator==(const LiveStatus &, const LiveStatus &) = default;

private:
    LiveStatus(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = Kind::idle;
    QString m_message;
};

} // namespace cobblewick

Q_DECLARE_METATYPE(cobblewick::LiveStatus)
