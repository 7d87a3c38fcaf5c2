#pragma once

#include <QNetworkReply>

#include <memory>

namespace cobblewick {

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// A reply owned by a coroutine frame, released on the event loop once the frame lets go.
using OwnedReply = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Failures of the connection itself end the transfer before any HTTP status could count.
inline bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace cobblewick
