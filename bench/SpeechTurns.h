#pragma once

// A conversation of recorded speech (pocketsphinx-testdata) in turns of two speakers, played
// through a private headless sound server: the coach into the microphone, the client out of
// the speakers.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace cobblewick::bench {

struct Phrase {
    QString speaker;
    QString file;
    qint64 speechStartMs = 0; // within the file
    qint64 speechEndMs = 0;
    qint64 playedAtMs = -1; // wall clock, since the capture started
    qint64 capturedAtMs = -1; // the speaker's capture clock when it began to play
};

// Where the file's speech lies: frames within 35 dB of its loudest 10 ms frame.
inline std::pair<qint64, qint64> speechSpan(const QString &wavPath)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray bytes = file.readAll().mid(44); // 16 kHz mono 16-bit
    const qsizetype frames = bytes.size() / 320;
    std::vector<double> level(size_t(std::max<qsizetype>(frames, 0)));
    for (qsizetype f = 0; f < frames; ++f) {
        double sum = 0;
        for (int i = 0; i < 160; ++i) {
            const double v = qFromLittleEndian<qint16>(bytes.constData() + f * 320 + 2 * i);
            sum += v * v;
        }
        level[size_t(f)] = 10.0 * std::log10(sum / 160.0 + 1.0);
    }
    if (level.empty())
        return {0, 0};
    const double loudest = *std::max_element(level.begin(), level.end());
    qint64 first = -1, last = -1;
    for (qsizetype f = 0; f < frames; ++f)
        if (level[size_t(f)] >= loudest - 35.0) {
            if (first < 0)
                first = f;
            last = f;
        }
    return {first * 10, (last + 1) * 10};
}

// Ten phrases a round, the speakers taking turns, from the recordings in dataDir.
inline QList<Phrase> conversation(const QString &dataDir, int rounds)
{
    const QStringList coach{
        QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0870.wav"), QStringLiteral("cards/001.wav"),
        QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0890.wav"), QStringLiteral("cards/003.wav"),
        QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0930.wav"),
    };
    const QStringList client{
        QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0880.wav"),
        QStringLiteral("cards/002.wav"),
        QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0920.wav"),
        QStringLiteral("cards/005.wav"),
        QStringLiteral("cards/004.wav"),
    };
    QList<Phrase> phrases;
    for (int round = 0; round < rounds; ++round)
        for (qsizetype i = 0; i < coach.size(); ++i)
            for (const auto &[speaker, file] :
                 {std::pair{QStringLiteral("coach"), coach[i]}, std::pair{QStringLiteral("client"), client[i]}}) {
                Phrase p;
                p.speaker = speaker;
                p.file = dataDir + QLatin1Char('/') + file;
                std::tie(p.speechStartMs, p.speechEndMs) = speechSpan(p.file);
                phrases.append(p);
            }
    return phrases;
}

// Between one speaker's phrase and the other's: 0.5 to 2.5 s, varied so that phrase ends
// fall at every point of the captions' cadence.
inline qint64 turnGapMs(qsizetype turn)
{
    return 500 + qint64(turn) * 7919 % 2000;
}

// "start" or "stop" of the private sound server in folder (tests/peers/sound-server-fixture.sh).
inline bool soundServer(const QString &fixture, const QString &command, const QString &folder)
{
    return QProcess::execute(fixture, {command, folder}) == 0;
}

} // namespace cobblewick::bench
