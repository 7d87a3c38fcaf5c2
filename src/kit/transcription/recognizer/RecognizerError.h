#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace cobblewick {

// A failure of the on-device recognizer: the model cannot be found or loaded, or a
// recognition cannot run.
class RecognizerError : public std::exception {
public:
    explicit RecognizerError(const QString &message) : m_message(message.toUtf8()) {}
    const char *what() const noexcept override { return m_message.constData(); }
    QString message() const { return QString::fromUtf8(m_message); }

private:
    QByteArray m_message;
};

} // namespace cobblewick
