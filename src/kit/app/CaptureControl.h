#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace cobblewick {

// What the application model does with the capture engine: the switches it sets before a
// start, the start and the stop; and what the screens read of it: why a side is not being
// captured. Main thread; never fails to the caller.
class CaptureControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> micFailure READ micFailure NOTIFY failuresChanged)
    Q_PROPERTY(std::optional<QString> systemFailure READ systemFailure NOTIFY failuresChanged)

public:
    using QObject::QObject;

    virtual void setBufferingEnabled(bool enabled) = 0;
    // No PCM callback on either side.
    virtual void clearPCMCallbacks() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    // While capturing, why the microphone or the computer's audio is not captured, in the
    // coach's words; none while that side runs, and while idle.
    virtual std::optional<QString> micFailure() const = 0;
    virtual std::optional<QString> systemFailure() const = 0;
    // Either side has run since the last start; stays so after the stop.
    virtual bool hasCaptured() const = 0;

    // Neither side is being captured.
    bool capturesNothing() const { return micFailure() && systemFailure(); }

signals:
    void failuresChanged();
};

} // namespace cobblewick
