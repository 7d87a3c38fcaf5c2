#pragma once

// Recordings through the landed capture engine and live captions, the captions streaming to
// the local speech service. They run on a clock of their own, so that moving it past the
// close-stream grace never times out a backend request.

#include "AppModelHarness.h"
#include "SpeechServicePeer.h"
#include "app/RecordingSeam.h"

#include <QTest>

#include <chrono>
#include <functional>

namespace cobblewick::testing {

struct SpeechServiceSeam {
    SpeechServicePeer speech;
    std::shared_ptr<VirtualScheduler> captionClock = std::make_shared<VirtualScheduler>();

    SpeechServiceSeam()
    {
        if (!speech.listen())
            qFatal("the speech-service peer cannot listen");
    }
    // The maker refers to this object.
    SpeechServiceSeam(const SpeechServiceSeam &) = delete;
    SpeechServiceSeam &operator=(const SpeechServiceSeam &) = delete;

    // For AppModelHarness: the landed objects, the captions on the speech service.
    AppModelHarness::SeamMaker maker()
    {
        return [this](CallLog, std::shared_ptr<VirtualScheduler>) {
            DeepgramStreamOptions options;
            options.scheduler = captionClock;
            options.host = speech.host();
            options.extraCaCertificates = {SpeechServicePeer::certificate()};
            return RecordingSeam::landed(std::move(options));
        };
    }

    // Moves the captions' clock in small steps (real I/O in between) until done() holds;
    // false when it does not within 15 s.
    bool runCaptionsUntil(const std::function<bool()> &done)
    {
        return QTest::qWaitFor([&] {
            captionClock->advance(std::chrono::milliseconds(100));
            return done();
        }, 15000);
    }
};

} // namespace cobblewick::testing
