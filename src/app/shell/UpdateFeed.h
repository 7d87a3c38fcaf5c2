#pragma once

#include "shell/DottedVersion.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace cobblewick {

// The update feed: an RSS 2.0 document whose items each carry a title, a link to the page
// of a release and that release's version in our own namespace:
//
//   <rss version="2.0" xmlns:cobblewick="https://cobblewick.app/xmlns/update">
//     <channel><item>
//       <title>Cobblewick 0.2</title>
//       <link>https://cobblewick.app/releases/0.2</link>
//       <cobblewick:version>0.2.0</cobblewick:version>
//     </item></channel>
//   </rss>
class UpdateFeed {
public:
    static constexpr QLatin1StringView versionNamespace{"https://cobblewick.app/xmlns/update"};
    // Deeper than a feed ever nests (rss, channel, item, a field, with room for extensions).
    static constexpr int maxDepth = 16;

    struct Item {
        std::optional<QString> title;
        QUrl link;
        QString version; // as written
        DottedVersion parsedVersion;
    };

    // The items of a well-formed feed, in document order, leaving out any whose version is
    // not a dotted number or whose link is not a plain https URL. No value when the document
    // is not such a feed, declares a document type or nests deeper than maxDepth (neither of
    // which a feed needs).
    static std::optional<UpdateFeed> parse(const QByteArray &document);

    const QList<Item> &items() const { return m_items; }

    // The item of the highest version above `current`; the first of equals.
    std::optional<Item> newestAbove(const DottedVersion &current) const;

private:
    QList<Item> m_items;
};

} // namespace cobblewick
