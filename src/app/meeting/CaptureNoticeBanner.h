#pragma once

#include "meeting/NoticeCard.h"

#include <QString>

#include <optional>

namespace cobblewick {

// The card on the recording meeting that says what is not being captured, or what of the
// transcript cannot be kept on this computer, and why, while it is so; hidden otherwise.
class CaptureNoticeBanner : public NoticeCard {
    Q_OBJECT
public:
    // What follows a failing capture, and a transcript that cannot be kept.
    static const QString detailText;
    static const QString notKeptDetailText;
    // The detail of a notice: what Cobblewick does about each of the failures it tells.
    static QString detailOf(bool notCaptured, bool notKept);

    explicit CaptureNoticeBanner(QWidget *parent = nullptr);

    // Shows the notice and its detail, or hides the card without one; the same notice
    // changes nothing.
    void setNotice(const std::optional<QString> &notice, const QString &detail);
    // The notice shown; empty while hidden.
    QString notice() const;
};

} // namespace cobblewick
