/*
 * Declares a client memory item for the JSON coder. Id, clientId, memoryType, content and status
 * are required; the source links and confidence are optional.
 */
#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// One item the backend remembers about a client.
struct ClientMemory {
    QString id;
    QString clientId;
    QString memoryType;
    QString content;
    std::optional<QString> sourceMeetingId;
    // A whole real such as 1.0 is also accepted here, since the integer reader allows it.
    std::optional<qint64> sourceTimestampMs;
    // Writing a non-finite confidence throws EncodingError instead of producing null.
    std::optional<double> confidence;
    QString status;

    static constexpr auto jsonFields()
    {
        using R = ClientMemory;
        return std::tuple(json::field("id", &R::id), json::field("clientId", &R::clientId),
                          json::field("memoryType", &R::memoryType), json::field("content", &R::content),
                          json::field("sourceMeetingId", &R::sourceMeetingId),
                          json::field("sourceTimestampMs", &R::sourceTimestampMs),
                          json::field("confidence", &R::confidence), json::field("status", &R::status));
    }
};

} // namespace cobblewick
