/*
 * Formats the two values the coach feedback panel derives itself: a fraction as a rounded whole
 * percentage, guarded so that only values that fit in 64 bits reach the integer cast, and an
 * improvement's detail text built from its non-blank parts.
 */
#include "FeedbackText.h"

#include <QStringList>

#include <cmath>

namespace cobblewick {

QString FeedbackText::percent(double fraction)
{
    // std::round takes halves away from zero: 0.125 gives 12.5, then 13; -0.125 gives -13.
    const double rounded = std::round(fraction * 100);
    // 2^63 is the first value a 64-bit integer cannot hold; NaN fails both tests.
    constexpr double limit = 9223372036854775808.0;
    // Infinities and NaN fail this test too, so the cast below only sees finite values in range.
    if (!(rounded >= -limit && rounded < limit))
        return QStringLiteral("—");
    return QString::number(static_cast<qint64>(rounded)) + QLatin1Char('%');
}

QString FeedbackText::detail(const FeedbackImprovement &improvement)
{
    const QString tryText = improvement.suggestedAlternative.isEmpty()
        ? QString()
        : QStringLiteral("Try: ") + improvement.suggestedAlternative;
    QStringList kept;
    for (const QString &candidate : {improvement.whyItMatters, tryText}) {
        if (!candidate.trimmed().isEmpty())
            kept << candidate;
    }
    // Reason "x" and alternative "y" give "x\n\nTry: y"; both blank give "".
    return kept.join(QStringLiteral("\n\n"));
}

} // namespace cobblewick
