/*
 * Derives session metrics, an enhanced-notes outline, a summary, coach feedback, client
 * commitments and a follow-up e-mail from transcript segments and raw notes, using fixed text
 * rules. process sorts the segments by start, takes metrics from them, and then walks them once to
 * collect client lines, coach questions, the first open and first closed question, and the
 * client's commitment sentences. The outline, summary and feedback are all built from these
 * collections and the metrics. The speaker is decided by isCoach alone, so any label other than
 * the coach's counts as the client. clock formats every time that appears in the text.
 */
#include "SessionRules.h"

#include "WordRules.h"

#include "model/SpeakerLabel.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace cobblewick {

namespace {

// How many of the client's longest lines are quoted in the outline.
constexpr qsizetype quoteCount = 3;
// How many recurring keywords the summary names.
constexpr qsizetype topicCount = 3;
// A coach talk share above this fraction, with both sides having spoken, adds the "Client-led
// conversation" improvement.
constexpr double coachTalkLimit = 0.6;

QList<Segment> byStart(QList<Segment> segments)
{
    // The sort is stable, so segments with the same start keep their input order.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment &a, const Segment &b) { return a.startMs < b.startMs; });
    return segments;
}

qint64 lengthMs(const Segment &s)
{
    // A segment whose end is before its start counts as zero length, so it cannot subtract from a
    // side's talk time.
    return std::max<qint64>(0, s.endMs - s.startMs);
}

QString percent(double fraction)
{
    // Rounds to whole percent: 0.666 gives "67%".
    return QString::number(qRound(fraction * 100)) + u'%';
}

QString plural(qint64 n, const char *one, const char *many)
{
    // Only exactly 1 takes the singular form: 0 gives "0 notes were" and 2 gives "2 notes were".
    return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
}

// The first sentence of a client line in which the client takes something on.
std::optional<QString> commitmentIn(const QString &text)
{
    static const QRegularExpression sentence(QStringLiteral("[^.!?]+[.!?]?"));
    // Case-insensitive whole-phrase match, accepting both the straight and the curly apostrophe.
    static const QRegularExpression promise(QStringLiteral("\\b(i will|i'll|i’ll|i am going to|i'm going to)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (auto it = sentence.globalMatch(text); it.hasNext();) {
        const QString s = it.next().captured().trimmed();
        // Only the first promising sentence of a line is returned, even if later sentences also
        // contain a promise.
        if (promise.match(s).hasMatch())
            return s;
    }
    return std::nullopt;
}

// Turns (in start order) that start while the other side's latest turn is still running.
QList<Segment> interruptingTurns(const QList<Segment> &sorted)
{
    // Tracks the furthest end reached so far by each side. A turn counts when it starts strictly
    // before the other side's furthest end. If the client speaks 0–5000 ms, a coach turn at 4000
    // ms counts and one at 5000 ms does not.
    QList<Segment> out;
    std::optional<qint64> coachEnd;
    std::optional<qint64> clientEnd;
    for (const Segment &s : sorted) {
        const bool coach = SessionRules::isCoach(s);
        const std::optional<qint64> otherEnd = coach ? clientEnd : coachEnd;
        if (otherEnd && *otherEnd > s.startMs)
            out.append(s);
        std::optional<qint64> &ownEnd = coach ? coachEnd : clientEnd;
        // Takes the larger of the previous end and this one, so a short turn inside a long one
        // does not pull the running end back. The first turn of a side just sets its own end.
        ownEnd = std::max(ownEnd.value_or(s.endMs), s.endMs);
    }
    return out;
}

QStringList topics(const QList<Segment> &segments)
{
    // Counts each keyword over all segments; a word survives only if its total is at least 2.
    QHash<QString, int> counts;
    for (const Segment &s : segments) {
        for (const QString &word : WordRules::keywords(s.text, 5))
            ++counts[word];
    }
    // A topic comes up more than once.
    counts.removeIf([](const auto &entry) { return entry.value() < 2; });
    QStringList words = counts.keys();
    std::sort(words.begin(), words.end(), [&](const QString &a, const QString &b) {
        // Ranks by count, with ties broken alphabetically, so the result does not depend on
        // QHash's iteration order.
        return counts[a] != counts[b] ? counts[a] > counts[b] : a < b;
    });
    return words.mid(0, topicCount);
}

QString quoted(const Segment &s)
{
    return u'"' + s.text.trimmed() + QStringLiteral("\" (") + SessionRules::clock(s.startMs) + u')';
}

} // namespace

bool SessionRules::isCoach(const Segment &segment)
{
    return segment.speakerLabel == SpeakerLabel::coach;
}

bool SessionRules::isQuestion(QStringView line)
{
    // Trailing whitespace is ignored, so "Why? " is a question.
    return line.trimmed().endsWith(u'?');
}

bool SessionRules::isOpenQuestion(QStringView line)
{
    static const QSet<QString> openers{QStringLiteral("what"),     QStringLiteral("how"),   QStringLiteral("why"),
                                       QStringLiteral("tell"),     QStringLiteral("describe"),
                                       QStringLiteral("explain"),  QStringLiteral("share"), QStringLiteral("walk"),
                                       QStringLiteral("imagine")};
    if (!isQuestion(line))
        return false;
    const QStringList words = WordRules::words(line);
    if (words.isEmpty())
        return false;
    QString first = words.first();
    // Cuts the first word at its apostrophe, so "what's" checks as "what". The "> 0" test keeps a
    // word that starts with an apostrophe from being cut to nothing.
    if (const qsizetype apostrophe = first.indexOf(u'\''); apostrophe > 0)
        first.truncate(apostrophe);
    return openers.contains(first);
}

SessionMetrics SessionRules::metrics(const QList<Segment> &segments)
{
    SessionMetrics m;
    // Talk time is summed per side in qint64; the header's rule about the total fitting applies
    // here.
    qint64 coachMs = 0;
    qint64 clientMs = 0;
    const QList<Segment> sorted = byStart(segments);
    for (const Segment &s : sorted) {
        const bool coach = isCoach(s);
        (coach ? coachMs : clientMs) += lengthMs(s);
        (coach ? m.coachWords : m.clientWords) += WordRules::count(s.text);
        if (coach && isQuestion(s.text))
            ++(isOpenQuestion(s.text) ? m.openQuestionsCount : m.closedQuestionsCount);
        // The duration is the latest end among all segments, measured from time zero rather than
        // from the first start.
        m.durationMs = std::max(m.durationMs, s.endMs);
    }
    m.possibleInterruptionsCount = interruptingTurns(sorted).size();
    const qint64 talkMs = coachMs + clientMs;
    // With no talk time, both ratios keep their SessionMetrics defaults.
    if (talkMs > 0) {
        m.coachTalkRatio = double(coachMs) / double(talkMs);
        m.clientTalkRatio = double(clientMs) / double(talkMs);
    }
    return m;
}

QStringList SessionRules::noteBullets(const QString &rawNotes)
{
    // Strips one leading run of list or heading marks, or a number followed by '.' or ')'. "##
    // Goals" gives "Goals" and "2) call" gives "call". Marks later in the line stay.
    static const QRegularExpression marks(QStringLiteral("^\\s*(?:[-*+#>]+|\\d+[.)])\\s*"));
    QStringList out;
    // Splitting on '\n' alone is enough, because trimmed() also drops a trailing '\r'.
    for (QString line : rawNotes.split(u'\n')) {
        line.remove(marks);
        line = line.trimmed();
        if (!line.isEmpty())
            out.append(line);
    }
    return out;
}

SessionRules::Outcome SessionRules::process(const QList<Segment> &segments, const QString &rawNotes,
                                            const QString &clientName, const std::optional<Template> &noteTemplate)
{
    // Sorted once here. metrics sorts its own copy again, but the result is the same.
    const QList<Segment> lines = byStart(segments);
    const SessionMetrics m = metrics(lines);
    Outcome out;

    QList<Segment> clientLines;
    QList<Segment> coachQuestions;
    std::optional<Segment> firstOpen;
    std::optional<Segment> firstClosed;
    const QList<Segment> interruptions = interruptingTurns(lines);
    for (const Segment &s : lines) {
        const bool coach = isCoach(s);
        if (coach && isQuestion(s.text)) {
            coachQuestions.append(s);
            // The first open and the first closed question are kept as evidence and as the time
            // for the feedback items.
            std::optional<Segment> &first = isOpenQuestion(s.text) ? firstOpen : firstClosed;
            if (!first)
                first = s;
        }
        if (!coach) {
            clientLines.append(s);
            if (const std::optional<QString> promise = commitmentIn(s.text))
                out.commitments.append(*promise);
        }
    }

    // Outline: the coach's notes, the client's longest statements, the questions, next steps.
    QStringList md;
    md << QStringLiteral("# ") + (noteTemplate ? noteTemplate->name : QStringLiteral("Session notes")) << QString();
    md << QStringLiteral("## Coach's notes");
    const QStringList bullets = noteBullets(rawNotes);
    if (bullets.isEmpty())
        md << QStringLiteral("_No notes were typed during the session._");
    for (const QString &b : bullets)
        md << QStringLiteral("- ") + b;
    // Ranks client lines by word count with a stable sort, so the earlier line wins a tie. The top
    // quoteCount lines are then put back in start order so they are quoted as spoken.
    QList<Segment> longest = clientLines;
    std::stable_sort(longest.begin(), longest.end(), [](const Segment &a, const Segment &b) {
        return WordRules::count(a.text) > WordRules::count(b.text);
    });
    longest = longest.mid(0, quoteCount);
    std::stable_sort(longest.begin(), longest.end(),
                     [](const Segment &a, const Segment &b) { return a.startMs < b.startMs; });
    if (!longest.isEmpty()) {
        md << QString() << QStringLiteral("## In the client's words");
        for (const Segment &s : longest)
            md << QString() << QStringLiteral("> ") + quoted(s);
    }
    if (!coachQuestions.isEmpty()) {
        md << QString() << QStringLiteral("## Questions asked");
        for (const Segment &s : coachQuestions)
            md << QStringLiteral("- ") + quoted(s);
    }
    if (!out.commitments.isEmpty()) {
        md << QString() << QStringLiteral("## Next steps");
        for (const QString &c : out.commitments)
            md << QStringLiteral("- ") + c;
    }
    // The outline always ends with a newline.
    out.enhancedNotesMarkdown = md.join(u'\n') + u'\n';

    // Summary.
    const QString who = clientName.isEmpty() ? QStringLiteral("the client") : clientName;
    // With no transcript, the summary reports only the client and how many note bullets there
    // were.
    if (lines.isEmpty()) {
        out.summaryMarkdown = QStringLiteral("No transcript was recorded for this session with ") + who + u'.';
        if (!bullets.isEmpty())
            out.summaryMarkdown +=
                u' ' + plural(bullets.size(), "note was", "notes were") + QStringLiteral(" typed.");
    } else {
        // For example: "A session of 45:00 with Ana. The coach spoke 40% of the time and the
        // client 60%; the coach asked 3 open and 1 closed question."
        QString summary = QStringLiteral("A session of ") + clock(m.durationMs) + QStringLiteral(" with ") + who +
                          QStringLiteral(". The coach spoke ") + percent(m.coachTalkRatio) +
                          QStringLiteral(" of the time and the client ") + percent(m.clientTalkRatio) +
                          QStringLiteral("; the coach asked ") + QString::number(m.openQuestionsCount) +
                          QStringLiteral(" open and ") +
                          plural(m.closedQuestionsCount, "closed question", "closed questions") + u'.';
        if (m.possibleInterruptionsCount > 0)
            summary += u' ' +
                       plural(m.possibleInterruptionsCount, "possible interruption was",
                              "possible interruptions were") +
                       QStringLiteral(" noted.");
        if (const QStringList t = topics(lines); !t.isEmpty())
            summary += QStringLiteral(" Most talked about: ") + t.join(QStringLiteral(", ")) + u'.';
        if (!out.commitments.isEmpty())
            summary += QStringLiteral(" The client took on ") +
                       plural(out.commitments.size(), "next step", "next steps") + u'.';
        out.summaryMarkdown = summary;
    }

    // Feedback.
    CoachFeedback &f = out.feedback;
    f.metricsJson = m;
    const qint64 questions = m.openQuestionsCount + m.closedQuestionsCount;
    const bool bothSpoke = m.coachWords > 0 && m.clientWords > 0;
    // Having a firstOpen means at least one open question was asked. This strength needs open
    // questions to be at least as many as closed ones.
    if (firstOpen && m.openQuestionsCount >= m.closedQuestionsCount)
        f.strengthsJson.append({QStringLiteral("Powerful questioning"),
                                QStringLiteral("You asked ") +
                                    plural(m.openQuestionsCount, "open question", "open questions") +
                                    QStringLiteral(", which let the client answer in their own words."),
                                u'"' + firstOpen->text.trimmed() + u'"', firstOpen->startMs});
    // bothSpoke keeps the talk-ratio strengths and improvements off when one side has no words,
    // because the ratio alone would say little then.
    if (bothSpoke && m.clientTalkRatio >= 0.5)
        f.strengthsJson.append({QStringLiteral("Active listening"),
                                QStringLiteral("The client did most of the talking (") + percent(m.clientTalkRatio) +
                                    QStringLiteral(")."),
                                QStringLiteral("Talk time: client ") + percent(m.clientTalkRatio) +
                                    QStringLiteral(", coach ") + percent(m.coachTalkRatio) + u'.',
                                std::nullopt});
    if (bothSpoke && m.possibleInterruptionsCount == 0)
        f.strengthsJson.append({QStringLiteral("Creating space"), QStringLiteral("You let every turn finish."),
                                QStringLiteral("No turn in the transcript started before the other had ended."),
                                std::nullopt});
    // Fires only when closed questions outnumber open ones. Its evidence time is the first closed
    // question.
    if (firstClosed && m.closedQuestionsCount > m.openQuestionsCount)
        f.improvementsJson.append(
            {QStringLiteral("Powerful questioning"),
             QStringLiteral("Most of your questions were closed (") + QString::number(m.closedQuestionsCount) +
                 QStringLiteral(" of ") + QString::number(questions) + QStringLiteral(")."),
             QStringLiteral("A closed question invites a yes or a no and keeps the conversation on your track."),
             QStringLiteral("Start with what or how, for example: \"What would make this easier?\""),
             firstClosed->startMs});
    if (!interruptions.isEmpty())
        f.improvementsJson.append(
            {QStringLiteral("Active listening"),
             QStringLiteral("A turn started before the other had finished ") +
                 plural(m.possibleInterruptionsCount, "time", "times") + u'.',
             QStringLiteral("Letting a thought finish often brings out what matters most."),
             QStringLiteral("Leave a short pause after the client stops before you speak."),
             interruptions.first().startMs});
    if (bothSpoke && m.coachTalkRatio > coachTalkLimit)
        f.improvementsJson.append(
            {QStringLiteral("Client-led conversation"),
             QStringLiteral("You spoke for ") + percent(m.coachTalkRatio) + QStringLiteral(" of the talk time."),
             QStringLiteral("The client learns most when they do the thinking out loud."),
             QStringLiteral("Ask one question, then wait; sum up in a sentence rather than a paragraph."),
             std::nullopt});
    // The practice goal repeats the first improvement's suggested alternative. With no
    // improvements and no transcript, it stays at its default.
    if (!f.improvementsJson.isEmpty())
        f.practiceGoal = f.improvementsJson.first().suggestedAlternative;
    else if (!lines.isEmpty())
        f.practiceGoal = QStringLiteral("Keep your questions open and your pauses long.");
    return out;
}

QString SessionRules::followUpEmail(const QString &clientName, const QString &coachName, const QStringList &bullets,
                                    const QStringList &commitments)
{
    // Takes the first word of the name, skipping empty sections, so "  Ana Silva" greets "Hi
    // Ana,". An empty or all-space name gives "Hello,".
    const QString firstName = clientName.section(u' ', 0, 0, QString::SectionSkipEmpty);
    QStringList mail;
    mail << (firstName.isEmpty() ? QStringLiteral("Hello,") : QStringLiteral("Hi ") + firstName + u',') << QString();
    mail << QStringLiteral("Thank you for our session today.");
    if (!bullets.isEmpty()) {
        mail << QString() << QStringLiteral("What we covered:");
        for (const QString &b : bullets)
            mail << QStringLiteral("- ") + b;
    }
    if (!commitments.isEmpty()) {
        mail << QString() << QStringLiteral("What you said you would do next:");
        for (const QString &c : commitments)
            mail << QStringLiteral("- ") + c;
    }
    mail << QString() << QStringLiteral("Looking forward to our next conversation.") << QString()
         << QStringLiteral("Best wishes,") << (coachName.isEmpty() ? QStringLiteral("Your coach") : coachName);
    return mail.join(u'\n') + u'\n';
}

QString SessionRules::clock(qint64 ms)
{
    // Negative input counts as 0. Minutes are not wrapped into hours: 125000 ms gives "2:05" and
    // 3600000 ms gives "60:00".
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QString::number(seconds / 60) + u':' + QString::number(seconds % 60).rightJustified(2, u'0');
}

} // namespace cobblewick
