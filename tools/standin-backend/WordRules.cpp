#include "WordRules.h"

#include <QSet>

#include <algorithm>

namespace cobblewick {

// Tokens end only at a space or a line feed. For example, "Hi - there\n42" gives Hi, -, there and
// 42, which counts 3, while "a\tb" is one token.
qint64 WordRules::count(QStringView text)
{
    qint64 n = 0;
    for (QStringView token : text.split(u' ', Qt::SkipEmptyParts)) {
        for (QStringView part : token.split(u'\n', Qt::SkipEmptyParts))
            n += std::any_of(part.begin(), part.end(), [](QChar c) { return c.isLetterOrNumber(); }) ? 1 : 0;
    }
    return n;
}

// Any other character ends a word, and apostrophes at either end are trimmed. For example, "It’s
// 'done'!" gives it's and done.
QStringList WordRules::words(QStringView text)
{
    QStringList out;
    QString current;
    const auto flush = [&] {
        while (current.endsWith(u'\''))
            current.chop(1);
        while (current.startsWith(u'\''))
            current.remove(0, 1);
        if (!current.isEmpty())
            out.append(current);
        current.clear();
    };
    for (QChar c : text) {
        // The typographic apostrophe becomes a straight one, so "Don’t" yields "don't" and matches
        // the stop list.
        if (c.isLetterOrNumber() || c == u'\'' || c == QChar(0x2019))
            current += c == QChar(0x2019) ? QChar(u'\'') : c.toLower();
        else
            flush();
    }
    flush();
    return out;
}

bool WordRules::isStopWord(const QString &lowercaseWord)
{
    // Built once, on the first call, and shared by every later call.
    static const QSet<QString> stop = [] {
        QSet<QString> set;
        for (const char *w :
             {"a",      "about", "after", "again", "all",   "also",  "am",     "an",    "and",   "any",   "are",
              "as",     "at",    "be",    "been",  "before", "being", "but",   "by",    "can",   "could", "did",
              "do",     "does",  "doing", "don't", "for",   "from",  "get",    "got",   "had",   "has",   "have",
              "he",     "her",   "him",   "his",   "how",   "i",     "i'd",    "i'll",  "i'm",   "i've",  "if",
              "in",     "into",  "is",    "it",    "it's",  "its",   "just",   "know",  "like",  "me",    "more",
              "my",     "no",    "not",   "now",   "of",    "on",    "one",    "or",    "our",   "out",   "really",
              "said",   "say",   "she",   "so",    "some",  "than",  "that",   "that's", "the",  "their", "them",
              "then",   "there", "these", "they",  "think", "this",  "to",     "too",   "up",    "us",    "very",
              "was",    "we",    "were",  "what",  "what's", "when", "where",  "which", "who",   "why",   "will",
              "with",   "would", "yeah",  "yes",   "you",   "you're", "your", "tell",  "want",  "going", "thing",
              "things", "much",  "well",  "okay",  "mean",  "kind",  "lot",    "feel",  "felt",  "maybe", "sure",
              "every", "never", "still", "should", "being", "doing", "worked", "asked", "those", "other"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return stop.contains(lowercaseWord);
}

QStringList WordRules::keywords(QStringView text, qsizetype minLength)
{
    QStringList out;
    for (const QString &word : words(text)) {
        if (word.size() >= minLength && !isStopWord(word))
            out.append(word);
    }
    return out;
}

} // namespace cobblewick
