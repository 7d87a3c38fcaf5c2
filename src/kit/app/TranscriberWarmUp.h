#pragma once

#include "app/RecognizerWarmUp.h"
#include "transcription/Transcriber.h"

#include <memory>

namespace cobblewick {

// RecognizerWarmUp over the landed transcriber, which it shares with the live captions.
class TranscriberWarmUp final : public RecognizerWarmUp {
public:
    explicit TranscriberWarmUp(std::shared_ptr<Transcriber> transcriber) : m_transcriber(std::move(transcriber)) {}

    QCoro::Task<void> warmUp(std::function<void(double)> onProgress) override
    {
        return m_transcriber->warmUp(std::move(onProgress));
    }

private:
    const std::shared_ptr<Transcriber> m_transcriber;
};

} // namespace cobblewick
