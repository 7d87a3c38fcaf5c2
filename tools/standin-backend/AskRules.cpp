/*
 * Picks the source lines that share the most distinct keywords with a question and formats them as
 * a Markdown answer with matching citations. Keywords come from WordRules::keywords on both sides
 * and are compared as sets, so a word repeated in a line counts once. Lines that share no word are
 * dropped; the rest are ranked and cut to maxCitations. If nothing is left, the reply sets
 * insufficientContext and says where nothing matched.
 */
#include "AskRules.h"

#include "SessionRules.h"
#include "WordRules.h"

#include <QSet>

#include <algorithm>

namespace cobblewick {

ChatResponse AskRules::answer(const QString &question, const QList<AskSource> &sources, const QString &where)
{
    const QStringList asked = WordRules::keywords(question);
    const QSet<QString> askedSet(asked.begin(), asked.end());

    struct Scored {
        qsizetype index;
        qsizetype shared;
    };
    QList<Scored> scored;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QStringList words = WordRules::keywords(sources.at(i).text);
        // The size of this set is the score. For example, question keywords {goal, team} against a
        // line with {team, goal, plan} score 2.
        const QSet<QString> shared = QSet<QString>(words.begin(), words.end()).intersect(askedSet);
        if (!shared.isEmpty())
            scored.append({i, shared.size()});
    }
    // Most shared words first; among equals, the earlier line.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored &a, const Scored &b) { return a.shared > b.shared; });
    // Keeps at most maxCitations entries, and fewer when fewer lines matched.
    scored = scored.mid(0, maxCitations);

    ChatResponse reply;
    if (scored.isEmpty()) {
        reply.insufficientContext = true;
        reply.answer = QStringLiteral("I found nothing in ") + where +
                       QStringLiteral(" that shares words with your question. Try the words you or the client "
                                      "actually used.");
        return reply;
    }
    QStringList md{QStringLiteral("These lines from ") + where + QStringLiteral(" come closest to your question:"),
                   QString()};
    for (const Scored &s : scored) {
        const AskSource &source = sources.at(s.index);
        QString line = QStringLiteral("- **") + source.label + QStringLiteral("**");
        // Only sources with a timestamp get the "(m:ss)" position after their label.
        if (source.timestampMs)
            line += QStringLiteral(" (") + SessionRules::clock(*source.timestampMs) + u')';
        md << line + QStringLiteral(": ") + source.text.trimmed();
        reply.citations.append(
            {source.sourceType, source.sourceId, source.text.trimmed(), source.meetingId, source.timestampMs});
    }
    reply.answer = md.join(u'\n');
    return reply;
}

} // namespace cobblewick
