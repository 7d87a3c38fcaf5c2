#pragma once

#include <QList>
#include <QString>

#include <compare>
#include <optional>

namespace cobblewick {

// A version of dot-separated decimal numbers ("1", "0.9.12"). Missing trailing parts count
// as zero, so "1.2" equals "1.2.0".
class DottedVersion {
public:
    // The text trimmed of white space must be numbers joined by single dots; anything else
    // ("1.2-beta", "v1", "1..2", a part too large for 64 bits) gives no version.
    static std::optional<DottedVersion> parse(QStringView text);

    const QList<quint64> &parts() const { return m_parts; }

    friend std::strong_ordering operator<=>(const DottedVersion &a, const DottedVersion &b);
    friend bool operator==(const DottedVersion &a, const DottedVersion &b) { return (a <=> b) == 0; }

private:
    QList<quint64> m_parts;
};

} // namespace cobblewick
