/*
 * Serves every model name from one installed PocketSphinx folder. fetchModel checks each required
 * file and reports progress per file, returning the folder's absolute path. loadRecognizer builds
 * a recognizer with one decoder per speaker from the folder it is given. Either step throws
 * RecognizerError on failure.
 */
#include "transcription/recognizer/PocketSphinxFacility.h"

#include "transcription/recognizer/PocketSphinxRecognizer.h"
#include "transcription/recognizer/RecognizerError.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace cobblewick {
namespace {

Q_LOGGING_CATEGORY(lcRecognizer, "app.cobblewick.Recognizer")

const QStringList &modelFiles()
{
    // The acoustic model files, language model and dictionary: create() opens the en-us folder and
    // the last two from the same folder.
    static const QStringList files{
        QStringLiteral("en-us/feat.params"), QStringLiteral("en-us/mdef"),
        QStringLiteral("en-us/means"), QStringLiteral("en-us/variances"),
        QStringLiteral("en-us/transition_matrices"), QStringLiteral("en-us/sendump"),
        QStringLiteral("en-us/noisedict"), QStringLiteral("en-us.lm.bin"),
        QStringLiteral("cmudict-en-us.dict"),
    };
    return files;
}

} // namespace

PocketSphinxFacility::PocketSphinxFacility(QString modelFolder) : m_modelFolder(std::move(modelFolder)) {}

QString PocketSphinxFacility::defaultModelFolder()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

QString PocketSphinxFacility::fetchModel(const QString &name, const std::function<void(double)> &onProgress)
{
    qCInfo(lcRecognizer).noquote() << "On-device model" << name
                                   << "is served by PocketSphinx with its US-English model from"
                                   << m_modelFolder << "(Whisper weights are not available on this platform)";
    const QDir dir(m_modelFolder);
    const auto &files = modelFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The first unreadable file stops the check and is named in the error; no further progress
        // is reported.
        if (!QFileInfo(dir.filePath(files[i])).isReadable())
            throw RecognizerError(QStringLiteral("The on-device speech model is not installed: %1 is missing.")
                                      .arg(dir.filePath(files[i])));
        // Progress is the share of files checked so far. With these nine files the third gives
        // 3/9, about 0.33, and the last gives 1.0.
        if (onProgress)
            onProgress(double(i + 1) / double(files.size()));
    }
    return dir.absolutePath();
}

std::shared_ptr<SpeechRecognizer> PocketSphinxFacility::loadRecognizer(const QString &folder,
                                                                       const QStringList &speakers)
{
    qCInfo(lcRecognizer).noquote() << "Loading the PocketSphinx recognizer from" << folder << "for"
                                   << speakers.join(QStringLiteral(", "));
    std::shared_ptr<SpeechRecognizer> recognizer = PocketSphinxRecognizer::create(folder, speakers);
    // create() returns null when the engine configuration or any speaker's decoder cannot be set
    // up. That becomes an error here, so callers never receive null.
    if (!recognizer)
        throw RecognizerError(QStringLiteral("The on-device speech model in %1 could not be loaded.").arg(folder));
    qCInfo(lcRecognizer) << "PocketSphinx recognizer ready";
    return recognizer;
}

std::shared_ptr<RecognizerFacility> RecognizerFacility::pocketSphinx()
{
    // The constructor's default argument supplies defaultModelFolder().
    return std::make_shared<PocketSphinxFacility>();
}

} // namespace cobblewick
