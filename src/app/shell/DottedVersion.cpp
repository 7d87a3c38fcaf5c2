/*
 * Parses dot-separated decimal text into a list of 64-bit parts, and orders two versions part by
 * part, with the shorter list padded by zeros.
 */
#include "shell/DottedVersion.h"

#include <algorithm>

namespace cobblewick {

std::optional<DottedVersion> DottedVersion::parse(QStringView text)
{
    DottedVersion version;
    // "1..2" and an empty text both produce an empty part, so they give no version.
    for (QStringView part : text.trimmed().split(u'.')) {
        // toULongLong alone would take signs and surrounding spaces.
        if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        bool ok = false;
        const quint64 number = part.toULongLong(&ok);
        // ok is false when the digits overflow 64 bits, e.g. "18446744073709551616".
        if (!ok)
            return std::nullopt;
        version.m_parts << number;
    }
    return version;
}

std::strong_ordering operator<=>(const DottedVersion &a, const DottedVersion &b)
{
    // Walks the longer list, and value(i, 0) reads zero past the end of the shorter one. For "1.2"
    // against "1.2.1" the third step compares 0 with 1, so the first is less.
    const qsizetype n = std::max(a.m_parts.size(), b.m_parts.size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint64 x = a.m_parts.value(i, 0);
        const quint64 y = b.m_parts.value(i, 0);
        if (x != y)
            return x <=> y;
    }
    return std::strong_ordering::equal;
}

} // namespace cobblewick
