#pragma once

#include <QString>

#include <stdexcept>

namespace cobblewick {

// A request the stand-in backend turns down, with the status and message it answers.
struct StandinError : std::runtime_error {
    StandinError(int status, const QString &message)
        : std::runtime_error(message.toStdString()), status(status), message(message)
    {
    }

    int status;
    QString message;

    static StandinError badRequest(const QString &message) { return {400, message}; }
    static StandinError notFound(const QString &message) { return {404, message}; }
};

} // namespace cobblewick
