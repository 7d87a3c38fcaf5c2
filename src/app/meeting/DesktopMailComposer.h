#pragma once

#include "meeting/MailComposer.h"

#include <QUrl>

namespace cobblewick {

// Composes through the desktop's handler of mailto: URLs (QDesktopServices).
class DesktopMailComposer final : public MailComposer {
public:
    QCoro::Task<Result> compose(Draft draft) override;

    // mailto:, the recipient, then subject and body as query values, each percent-encoded
    // in full. A recipient that could add header fields or further addresses is left out.
    static QUrl mailtoUrl(const Draft &draft);
    // The desktop names a default application for mailto: URLs (xdg-mime).
    static QCoro::Task<bool> hasMailHandler();
};

} // namespace cobblewick
