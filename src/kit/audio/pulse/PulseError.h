#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace cobblewick {

// A failed step of the PulseAudio layer: "<what> failed (PulseAudio error <code>: <text>)".
class PulseError : public std::exception {
public:
    PulseError(const QString &what, int code);

    int code() const { return m_code; }
    QString description() const { return QString::fromUtf8(m_text); }
    const char *what() const noexcept override { return m_text.constData(); }

private:
    int m_code;
    QByteArray m_text;
};

} // namespace cobblewick
