#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace cobblewick {

// How the stand-in backend's rules see words.
struct WordRules {
    WordRules() = delete;

    // Tokens between white space that hold a letter or a digit.
    static qint64 count(QStringView text);
    // Lowercased runs of letters, digits and apostrophes, in order.
    static QStringList words(QStringView text);
    // Words that say nothing about a topic ("the", "what", "about", ...).
    static bool isStopWord(const QString &lowercaseWord);
    // words() without stop words and without words shorter than minLength.
    static QStringList keywords(QStringView text, qsizetype minLength = 3);
};

} // namespace cobblewick
