#pragma once

#include <QByteArray>
#include <QString>

namespace cobblewick {

// The stand-in backend's answer: a status and a JSON body.
struct StandinResponse {
    int status = 200;
    QByteArray body;

    // {"error":{"message":...}}, the form the backend client reads its message from.
    static StandinResponse error(int status, const QString &message);
};

} // namespace cobblewick
