#pragma once

#include "transcription/recognizer/SpeechRecognizer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace cobblewick {

// The two set-up operations of the on-device recognizer. Both block and are called off
// the main thread; both throw RecognizerError.
class RecognizerFacility {
public:
    virtual ~RecognizerFacility() = default;

    // Makes the named model available locally and returns its folder; onProgress gets the
    // fraction done (0 to 1) on the calling thread.
    virtual QString fetchModel(const QString &name, const std::function<void(double)> &onProgress) = 0;

    // Builds a ready recognizer from a folder fetchModel returned, with the engine state of
    // each of `speakers` loaded: their first recognition loads nothing more.
    virtual std::shared_ptr<SpeechRecognizer> loadRecognizer(const QString &folder, const QStringList &speakers) = 0;

    // The engine this build ships: PocketSphinx with the distribution's US-English model.
    static std::shared_ptr<RecognizerFacility> pocketSphinx();
};

} // namespace cobblewick
