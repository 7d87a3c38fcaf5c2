#pragma once

#include "meeting/NoticeCard.h"

#include <QString>

#include <optional>

namespace cobblewick {

// The card on the recording meeting that says what is not being captured and why, while
// it is so; hidden otherwise.
class CaptureNoticeBanner : public NoticeCard {
    Q_OBJECT
public:
    static const QString detailText;

    explicit CaptureNoticeBanner(QWidget *parent = nullptr);

    // Shows the notice, or hides the card without one; the same notice changes nothing.
    void setNotice(const std::optional<QString> &notice);
    // The notice shown; empty while hidden.
    QString notice() const;
};

} // namespace cobblewick
