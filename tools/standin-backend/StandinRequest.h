#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

namespace cobblewick {

// One request as the stand-in backend sees it, whatever carried it.
struct StandinRequest {
    QByteArray method;          // "GET", "POST", "PATCH", "DELETE", ...
    QString path;               // percent-encoded path, no query: "/clients/c%2F1"
    QUrlQuery query;
    QByteArray authorization;   // the Authorization header's value, empty when none
    QByteArray body;
};

} // namespace cobblewick
