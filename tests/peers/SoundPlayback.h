#pragma once

// Playing a sound file into a sink of the test fixture's sound server (paplay).

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace cobblewick::testing {

#ifdef COBBLEWICK_SPEECH_DIR
// The two voices of the session tests. The coach says "go somewhere and do something"
// (16 kHz raw); the client reads a passage that starts "he was not an ill disposed young man".
inline QString coachPhrase() { return QStringLiteral(COBBLEWICK_SPEECH_DIR "/something.raw"); }
inline QString clientSpeech()
{
    return QStringLiteral(COBBLEWICK_SPEECH_DIR "/librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
}
#endif

// Starts playing; ".raw" files are 16 kHz mono 16-bit little-endian.
inline std::unique_ptr<QProcess> startPlaying(const QString &sink, const QString &file)
{
    QStringList args{QStringLiteral("--device=") + sink};
    if (file.endsWith(QLatin1String(".raw")))
        args << QStringLiteral("--raw") << QStringLiteral("--rate=16000") << QStringLiteral("--channels=1")
             << QStringLiteral("--format=s16le");
    args << file;
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("paplay"), args);
    return process;
}

// Waits until the playing ends; true when it played to the end.
inline bool finished(QProcess &process)
{
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool play(const QString &sink, const QString &file)
{
    return finished(*startPlaying(sink, file));
}

} // namespace cobblewick::testing
