#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace cobblewick {

// A failed start of the system audio tap: domain "SystemAudioTap", the sound server's error
// code, and the text "<what> failed (...)" as its localized description.
class SystemAudioTapError : public std::exception {
public:
    SystemAudioTapError(int code, const QString &description) : m_code(code), m_text(description.toUtf8()) {}

    static QString domain() { return QStringLiteral("SystemAudioTap"); }
    int code() const { return m_code; }
    QString localizedDescription() const { return QString::fromUtf8(m_text); }
    const char *what() const noexcept override { return m_text.constData(); }

private:
    int m_code;
    QByteArray m_text;
};

} // namespace cobblewick
