// What a kill loses of a recording's recognised speech: for every caption of a scripted call
// (an interim result every 250 ms while a phrase is spoken, its final result a commit delay
// after its end), the time from its arrival to its words being on disk, through the
// application model on virtual time and the journal's real synced writes (each keep's real
// duration is added to the virtual wait). Beside it, the same call as it was kept before
// interim captions were: their words reached the disk only with the final line, which a
// keep wrote within 3 s of its arrival.
//
// Files go under the current folder, so the writes are those of its disk: run from the
// build folder, not from a memory-backed /tmp.
#include "AppModelHarness.h"
#include "UnsentScript.h"
#include "app/TranscriptJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

constexpr int kPhrases = 24;
constexpr int kWords = 16; // one interim result each
constexpr qint64 kWordMs = 250;
constexpr qint64 kPhraseEvery = 6000;
// The recogniser's final result after a phrase's end, cycled.
constexpr qint64 kCommitDelays[] = {2300, 3500, 4800, 6300};
constexpr qint64 kOldKeepMs = 3000;
constexpr qint64 kTick = 50;

qint64 phraseStart(int p)
{
    return p * kPhraseEvery;
}

qint64 phraseEnd(int p)
{
    return phraseStart(p) + kWords * kWordMs;
}

qint64 finalAt(int p)
{
    return phraseEnd(p) + kCommitDelays[p % std::size(kCommitDelays)];
}

QString speakerOf(int p)
{
    return p % 2 ? QStringLiteral("client") : QStringLiteral("coach");
}

TranscriptSegmentDTO caption(int p, int words)
{
    QStringList text;
    for (int w = 1; w <= words; ++w)
        text << QStringLiteral("p%1w%2").arg(p).arg(w);
    TranscriptSegmentDTO segment = line(speakerOf(p), phraseStart(p), text.join(' '));
    segment.endMs = phraseStart(p) + words * kWordMs;
    return segment;
}

// The words of each phrase on disk now: phrase -> how many of its first words.
std::map<int, int> wordsOnDisk(const QString &path)
{
    QFile file(path);
    std::map<int, int> words;
    if (!file.open(QIODevice::ReadOnly))
        return words;
    const auto read = TranscriptJournal::read(file.readAll());
    for (const TranscriptSegmentDTO &l : read ? read->lines : QList<TranscriptSegmentDTO>()) {
        const int p = l.text.section('w', 0, 0).mid(1).toInt();
        words[p] = std::max(words[p], int(l.text.count(' ') + 1));
    }
    return words;
}

struct Worst {
    double fromCaptionMs = 0; // a caption's arrival to its words on disk
    double fromPhraseEndMs = 0;
};

// As kept before: a final line on disk at the keep its arrival armed (or one armed already).
Worst before()
{
    Worst worst;
    qint64 keepAt = -1;
    for (int p = 0; p < kPhrases; ++p) { // finals arrive in phrase order here
        if (finalAt(p) > keepAt)
            keepAt = finalAt(p) + kOldKeepMs;
        worst.fromCaptionMs = std::max(worst.fromCaptionMs, double(keepAt - (phraseStart(p) + kWordMs)));
        worst.fromPhraseEndMs = std::max(worst.fromPhraseEndMs, double(keepAt - phraseEnd(p)));
    }
    return worst;
}

struct After {
    Worst worst;
    double worstWriteMs = 0;
    int keeps = 0;
};

After now()
{
    AppModelHarness h;
    h.signIn();
    startRecording(h);
    h.live->setLines({});
    const QString journal = UnsentTranscriptStore(h.unsentFolder.path()).journalPath(QStringLiteral("u-1"));

    // phrase -> words shown as interim; the final lines so far.
    std::map<int, int> interim;
    QList<TranscriptSegmentDTO> lines;
    // (phrase, words) -> arrival, until their words are on disk.
    std::map<std::pair<int, int>, qint64> waiting;
    After after;
    qint64 lastSize = 0;
    for (qint64 t = 0; t <= finalAt(kPhrases - 1) + 2 * kOldKeepMs; t += kTick) {
        bool linesChanged = false;
        bool interimChanged = false;
        for (int p = 0; p < kPhrases; ++p) {
            const qint64 since = t - phraseStart(p);
            if (since > 0 && since <= kWords * kWordMs && since % kWordMs == 0) {
                interim[p] = int(since / kWordMs);
                waiting[{p, interim[p]}] = t;
                interimChanged = true;
            }
            if (t == finalAt(p)) {
                interim.erase(p);
                lines << caption(p, kWords);
                linesChanged = interimChanged = true;
            }
        }
        if (linesChanged)
            h.live->setLines(lines);
        if (interimChanged) {
            QList<TranscriptSegmentDTO> shown;
            for (const auto &[p, words] : interim)
                shown << caption(p, words);
            std::stable_sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) {
                return a.speakerLabel == QLatin1String("coach") && b.speakerLabel != QLatin1String("coach");
            });
            h.live->setInterim(shown);
        }

        QElapsedTimer timer;
        timer.start();
        h.clock->advance(std::chrono::milliseconds(kTick));
        const double realMs = double(timer.nsecsElapsed()) / 1e6;
        const qint64 size = QFileInfo(journal).size();
        if (size == lastSize)
            continue;
        lastSize = size;
        ++after.keeps;
        after.worstWriteMs = std::max(after.worstWriteMs, realMs);
        const std::map<int, int> onDisk = wordsOnDisk(journal);
        for (auto it = waiting.begin(); it != waiting.end();) {
            const auto [p, words] = it->first;
            const auto found = onDisk.find(p);
            if (found == onDisk.end() || found->second < words) {
                ++it;
                continue;
            }
            const double waited = double(t + kTick - it->second) + realMs;
            after.worst.fromCaptionMs = std::max(after.worst.fromCaptionMs, waited);
            if (words == kWords)
                after.worst.fromPhraseEndMs = std::max(after.worst.fromPhraseEndMs, waited);
            it = waiting.erase(it);
        }
    }
    if (!waiting.empty())
        qFatal("%zu captions never reached the disk", waiting.size());
    return after;
}

} // namespace

int main(int argc, char **argv)
{
    // The harness's folder goes where the disk is measured.
    qputenv("TMPDIR", QDir::currentPath().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const Worst old = before();
    const After after = now();
    std::printf("%d phrases of %d interim results %lld ms apart, final results %lld-%lld ms after each phrase's end\n",
                kPhrases, kWords, kWordMs, *std::min_element(std::begin(kCommitDelays), std::end(kCommitDelays)),
                *std::max_element(std::begin(kCommitDelays), std::end(kCommitDelays)));
    std::printf("%-8s %24s %26s\n", "", "caption to disk (ms)", "phrase end to disk (ms)");
    std::printf("%-8s %24.1f %26.1f   final lines only, kept within 3 s\n", "before", old.fromCaptionMs,
                old.fromPhraseEndMs);
    std::printf("%-8s %24.1f %26.1f   interim too, kept within %lld ms\n", "now", after.worst.fromCaptionMs,
                after.worst.fromPhraseEndMs, qint64(std::chrono::milliseconds(AppModel::keepInterval).count()));
    std::printf("now: %d keeps; the slowest took %.2f ms of real time, counted in the figures above\n", after.keeps,
                after.worstWriteMs);
    return 0;
}
