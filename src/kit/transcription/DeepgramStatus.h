#pragma once

#include <QString>

namespace cobblewick {

// The state a speech-service stream reports: connecting, live, reconnecting, or failed
// with a text. Equal when the kinds are equal and, for failed, the texts too.
class DeepgramStatus {
public:
    enum class Kind { connecting, live, reconnecting, failed };

    static DeepgramStatus connecting() { return DeepgramStatus(Kind::connecting, {}); }
    static DeepgramStatus live() { return DeepgramStatus(Kind::live, {}); }
    static DeepgramStatus reconnecting() { return DeepgramStatus(Kind::reconnecting, {}); }
    static DeepgramStatus failed(const QString &message) { return DeepgramStatus(Kind::failed, message); }

    Kind kind() const { return m_kind; }
    // The failure text; empty for the other kinds.
    const QString &message() const { return m_message; }

    friend bool operator==(const DeepgramStatus &, const DeepgramStatus &) = default;

private:
    DeepgramStatus(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

} // namespace cobblewick
