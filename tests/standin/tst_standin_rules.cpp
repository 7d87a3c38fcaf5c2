// The rules by which the stand-in backend writes notes, feedback and answers.

#include "AskRules.h"
#include "SessionRules.h"

#include <QTest>

using namespace cobblewick;

namespace {

// A line spoken by the coach, with an empty first field, the label "coach" and the source "mic".
Segment coach(qint64 startMs, qint64 endMs, const QString &text)
{
    return {QString(), u"coach"_qs, u"mic"_qs, startMs, endMs, text};
}

// A line spoken by the client, with the label "client" and the source "system".
Segment client(qint64 startMs, qint64 endMs, const QString &text)
{
    return {QString(), u"client"_qs, u"system"_qs, startMs, endMs, text};
}

// Puts every metric into one string so that each row compares as a whole; the talk ratio is shown
// as a rounded percent, so 0.9 shows as 90.
QString metricsText(const SessionMetrics &m)
{
    return QStringLiteral("open %1 closed %2 cut %3 words %4/%5 duration %6 coach %7%")
        .arg(m.openQuestionsCount)
        .arg(m.closedQuestionsCount)
        .arg(m.possibleInterruptionsCount)
        .arg(m.coachWords)
        .arg(m.clientWords)
        .arg(m.durationMs)
        .arg(qRound(m.coachTalkRatio * 100));
}

} // namespace

class TestStandinRules : public QObject {
    Q_OBJECT

private slots:
    void metrics_data()
    {
        QTest::addColumn<QList<Segment>>("segments");
        QTest::addColumn<QString>("metrics");

        // With no lines every count is zero and the talk share is 0% rather than a division by
        // zero.
        QTest::newRow("nothing said") << QList<Segment>{} << u"open 0 closed 0 cut 0 words 0/0 duration 0 coach 0%"_qs;
        // Only the coach's lines that end in a question mark count, even with a space before it.
        // What, how, why, tell and describe openers, in either case, are open (six). "Is it hard?"
        // and "Where were you?" are closed. "Tell me about it." has no question mark and is not
        // counted. The client's question is not counted. Coach words are 3+2+2+3+2+2+3+3+4=24, and
        // the coach spoke 9000 of 10000 ms.
        QTest::newRow("open and closed questions")
            << QList<Segment>{coach(0, 1000, u"What matters most?"_qs), coach(1000, 2000, u"how so?"_qs),
                              coach(2000, 3000, u"Why now ?"_qs), coach(3000, 4000, u"Tell me more?"_qs),
                              coach(4000, 5000, u"Describe it?"_qs), coach(5000, 6000, u"What's next?"_qs),
                              coach(6000, 7000, u"Is it hard?"_qs), coach(7000, 8000, u"Where were you?"_qs),
                              coach(8000, 9000, u"Tell me about it."_qs), client(9000, 10000, u"What do you think?"_qs)}
            << u"open 6 closed 2 cut 0 words 24/4 duration 10000 coach 90%"_qs;
        // The client starts at 4000, inside the coach's 0–5000, and the coach starts at 7000,
        // inside the client's 4000–8000, so there are two cuts. The coach's time is 5000+2000=7000
        // out of 11000 spoken, which rounds to 64%. The duration is 9000, from the first start to
        // the last end.
        QTest::newRow("either side cutting in")
            << QList<Segment>{coach(0, 5000, u"So the plan is"_qs), client(4000, 8000, u"Sorry, can I say"_qs),
                              coach(7000, 9000, u"Go on"_qs)}
            << u"open 0 closed 0 cut 2 words 6/4 duration 9000 coach 64%"_qs;
        // A turn that starts exactly when the last one ends is not a cut; the coach spoke 6000 of
        // 9000 ms, which is 67%.
        QTest::newRow("turns that only touch")
            << QList<Segment>{coach(0, 5000, u"One"_qs), client(5000, 8000, u"Two"_qs), coach(8000, 9000, u"Three"_qs)}
            << u"open 0 closed 0 cut 0 words 2/1 duration 9000 coach 67%"_qs;
        // Both coach lines start inside the client's 0–20000 turn, so each counts as a cut against
        // that earlier turn, not just against the line before it. The coach's 2000 of 22000 ms is
        // 9%.
        QTest::newRow("a long turn overlapping later ones")
            << QList<Segment>{client(0, 20000, u"A long story"_qs), coach(2000, 3000, u"Mm"_qs),
                              coach(10000, 11000, u"Right"_qs)}
            << u"open 0 closed 0 cut 2 words 2/3 duration 20000 coach 9%"_qs;
        // The coach has 6 of the 7 words but only 1000 of 4000 ms, and the share follows the time:
        // 25%.
        QTest::newRow("talk share by time, not words")
            << QList<Segment>{coach(0, 1000, u"one two three four five six"_qs), client(1000, 4000, u"Yes"_qs)}
            << u"open 0 closed 0 cut 0 words 6/1 duration 4000 coach 25%"_qs;
        // The two lengths add up to exactly 2^63−1, the largest qint64, so summing them must not
        // overflow. Lines that start at the same instant count as one cut.
        QTest::newRow("the longest times that can be counted")
            << QList<Segment>{coach(0, Q_INT64_C(1) << 62, u"Go on"_qs), client(0, (Q_INT64_C(1) << 62) - 1, u"Yes"_qs)}
            << u"open 0 closed 0 cut 1 words 2/1 duration 4611686018427387904 coach 50%"_qs;
        // The lines are taken in order of start time, whatever their order in the list. The
        // 4000–5000 gap is left out of the share: 4000 of 7000 is 57%. "First?" has no open
        // opener, so it counts as closed.
        QTest::newRow("lines out of order")
            << QList<Segment>{client(5000, 8000, u"Later"_qs), coach(0, 4000, u"First?"_qs)}
            << u"open 0 closed 1 cut 0 words 1/1 duration 8000 coach 57%"_qs;
    }

    void metrics()
    {
        QFETCH(QList<Segment>, segments);
        QFETCH(QString, metrics);
        QCOMPARE(metricsText(SessionRules::metrics(segments)), metrics);
    }

    // A line whose speaker label is cleared is counted as the client's. Its two words go to the
    // client and its question is not counted as the coach's.
    void unlabelledLinesAreTheClients()
    {
        Segment unlabelled = coach(0, 1000, u"What now?"_qs);
        unlabelled.speakerLabel.reset();
        QCOMPARE(SessionRules::metrics({unlabelled}).clientWords, 2);
        QCOMPARE(SessionRules::metrics({unlabelled}).openQuestionsCount, 0);
    }

    void outlineQuotesTheClientAndListsNextSteps()
    {
        const QList<Segment> lines{
            coach(0, 2000, u"What is on your mind?"_qs),
            client(2000, 9000, u"Work has been a lot lately, with the house move and the new team."_qs),
            client(9000, 10000, u"Yes."_qs),
            coach(10000, 11000, u"Is that new?"_qs),
            client(11000, 20000, u"Fairly. I'll talk to Jo about the rota. Then we will see."_qs),
            client(20000, 30000, u"The house move is the hardest part, honestly, more than the team or anything else."_qs),
            client(30000, 31000, u"Short."_qs),
        };
        // The template's name becomes the heading of the notes.
        const Template grow{u"tpl-grow"_qs, u"GROW session"_qs, std::nullopt, std::nullopt};
        const SessionRules::Outcome out =
            SessionRules::process(lines, u"1. Moving house\n\n  * New team  \n## Rota"_qs, u"Jo Bloggs"_qs, grow);
        QCOMPARE(out.enhancedNotesMarkdown,
                 u"# GROW session\n\n## Coach's notes\n- Moving house\n- New team\n- Rota\n\n"
                 "## In the client's words\n\n"
                 "> \"Work has been a lot lately, with the house move and the new team.\" (0:02)\n\n"
                 "> \"Fairly. I'll talk to Jo about the rota. Then we will see.\" (0:11)\n\n"
                 "> \"The house move is the hardest part, honestly, more than the team or anything else.\" (0:20)\n\n"
                 "## Questions asked\n- \"What is on your mind?\" (0:00)\n- \"Is that new?\" (0:10)\n\n"
                 "## Next steps\n- I'll talk to Jo about the rota.\n"_qs);
        QCOMPARE(out.commitments, QStringList{u"I'll talk to Jo about the rota."_qs});
        QCOMPARE(out.summaryMarkdown,
                 u"A session of 0:31 with Jo Bloggs. The coach spoke 10% of the time and the client 90%; the coach "
                 "asked 1 open and 1 closed question. Most talked about: house. The client took on 1 next step."_qs);
        QCOMPARE(out.feedback.strengthsJson.size(), 3); // questioning, listening, space
        QCOMPARE(out.feedback.improvementsJson.size(), 0);
        QCOMPARE(out.feedback.practiceGoal, u"Keep your questions open and your pauses long."_qs);
    }

    // Closed questions, a long coach turn and an overlap each give an improvement, and their order
    // is fixed by the expected string. Without a template the heading is "# Session notes", and
    // notes that are empty get a placeholder line.
    void feedbackNamesWhatToImprove()
    {
        const SessionRules::Outcome out = SessionRules::process(
            {coach(0, 30000, u"Did it work? Was it fine? I think you should just try it, really, it is easy."_qs),
             client(29000, 31000, u"Okay?"_qs), coach(31000, 32000, u"Right?"_qs)},
            QString(), QString(), std::nullopt);
        QStringList items;
        for (const FeedbackImprovement &i : out.feedback.improvementsJson)
            items.append(i.competency + u'@' + QString::number(i.timestampMs.value_or(-1)));
        QCOMPARE(items.join(u','),
                 u"Powerful questioning@31000,Active listening@29000,Client-led conversation@-1"_qs);
        QCOMPARE(out.feedback.practiceGoal, out.feedback.improvementsJson.first().suggestedAlternative);
        QVERIFY(out.enhancedNotesMarkdown.startsWith(u"# Session notes\n\n## Coach's notes\n_No notes were typed"_qs));
    }

    void followUpGreetsTheClient()
    {
        // With no client or coach name the greeting is a plain "Hello," and the sign-off is "Your
        // coach".
        QCOMPARE(SessionRules::followUpEmail(QString(), QString(), {}, {}),
                 u"Hello,\n\nThank you for our session today.\n\nLooking forward to our next conversation.\n\n"
                 "Best wishes,\nYour coach\n"_qs);
        // The name's spaces are trimmed and only its first word is used in the greeting.
        QVERIFY(SessionRules::followUpEmail(u"  Ana  Lima"_qs, u"Kim"_qs, {u"a"_qs}, {}).startsWith(u"Hi Ana,\n"_qs));
    }

    void answersCiteTheClosestLines()
    {
        // Each source is a kind, an id, its text, a label, a meeting id and an optional time in
        // ms. The id n1 appears three times, but the expected answer cites it only once, at its
        // best match. "Holiday plans" shares no word with the question and is not cited.
        const QList<AskSource> sources{
            {u"transcript_segment"_qs, u"s1"_qs, u"We talked about the budget."_qs, u"Client"_qs, u"m1"_qs, 1000},
            {u"transcript_segment"_qs, u"s2"_qs, u"The budget review with finance is on Friday."_qs, u"Client"_qs,
             u"m1"_qs, 65000},
            {u"note"_qs, u"n1"_qs, u"Finance review: budget"_qs, u"Coach's notes"_qs, u"m1"_qs, std::nullopt},
            {u"note"_qs, u"n1"_qs, u"Budget"_qs, u"Coach's notes"_qs, u"m1"_qs, std::nullopt},
            {u"note"_qs, u"n1"_qs, u"Holiday plans"_qs, u"Coach's notes"_qs, u"m1"_qs, std::nullopt},
        };
        const ChatResponse r =
            AskRules::answer(u"When is the budget review with finance?"_qs, sources, u"this meeting"_qs);
        QStringList cited;
        for (const Citation &c : r.citations)
            cited.append(c.sourceId + u':' + c.snippet.left(10));
        // Three shared words first; the earlier of two lines that share as many.
        QCOMPARE(cited.join(u','), u"s2:The budget,n1:Finance re,s1:We talked "_qs);
        QVERIFY(!r.insufficientContext);
        // 65000 ms is shown as 1:05.
        QVERIFY(r.answer.contains(u"- **Client** (1:05): The budget review with finance is on Friday."_qs));

        // This question shares no word that counts with any source. The answer then reports
        // insufficient context, cites nothing, and names the given scope.
        const ChatResponse none = AskRules::answer(u"What is it about?"_qs, sources, u"this meeting"_qs);
        QVERIFY(none.insufficientContext);
        QVERIFY(none.citations.isEmpty());
        QVERIFY(none.answer.contains(u"this meeting"_qs));
    }
};

QTEST_GUILESS_MAIN(TestStandinRules)
#include "tst_standin_rules.moc"
