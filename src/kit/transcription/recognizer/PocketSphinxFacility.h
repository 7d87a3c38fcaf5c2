#pragma once

#include "transcription/recognizer/RecognizerFacility.h"

namespace cobblewick {

// Serves every model name with the installed PocketSphinx US-English model: Whisper
// weights cannot be had on this platform. Fetching locates and checks the installed
// files (nothing is downloaded).
class PocketSphinxFacility final : public RecognizerFacility {
public:
    explicit PocketSphinxFacility(QString modelFolder = defaultModelFolder());

    QString fetchModel(const QString &name, const std::function<void(double)> &onProgress) override;
    std::shared_ptr<SpeechRecognizer> loadRecognizer(const QString &folder, const QStringList &speakers) override;

    // Where the distribution installs the model (package pocketsphinx-en-us).
    static QString defaultModelFolder();

private:
    QString m_modelFolder;
};

} // namespace cobblewick
