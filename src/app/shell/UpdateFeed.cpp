#include "shell/UpdateFeed.h"

#include <QXmlStreamReader>

namespace cobblewick {
namespace {

// A page the user's browser may be sent to: https, and nothing that hides the real host.
bool isReleasePage(const QUrl &url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && url.userInfo().isEmpty();
}

std::optional<UpdateFeed::Item> readItem(QXmlStreamReader &xml)
{
    std::optional<QString> title;
    QString link;
    std::optional<QString> version;
    while (xml.readNextStartElement()) {
        const bool plain = xml.namespaceUri().isEmpty();
        if (plain && xml.name() == u"title")
            title = xml.readElementText(QXmlStreamReader::SkipChildElements);
        else if (plain && xml.name() == u"link")
            link = xml.readElementText(QXmlStreamReader::SkipChildElements);
        else if (xml.namespaceUri() == UpdateFeed::versionNamespace && xml.name() == u"version")
            version = xml.readElementText(QXmlStreamReader::SkipChildElements);
        else
            xml.skipCurrentElement();
    }
    if (!version)
        return std::nullopt;
    const std::optional<DottedVersion> parsed = DottedVersion::parse(*version);
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!parsed || !isReleasePage(url))
        return std::nullopt;
    return UpdateFeed::Item{title, url, *version, *parsed};
}

// The reader's time grows faster than the depth (0.8 s for a megabyte of nested elements),
// so the depth is checked first. The document goes in a few kilobytes at a time: handed
// the whole of it, the reader takes its time over all of it before the first element, and
// the check is to stop at the first element too deep.
bool nestedWithinLimit(const QByteArray &document)
{
    constexpr qsizetype chunk = 4096;
    QXmlStreamReader xml;
    qsizetype fed = 0;
    int depth = 0;
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > UpdateFeed::maxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Invalid:
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || fed >= document.size())
                return true; // whatever else is wrong, the full parse refuses
            xml.addData(document.mid(fed, chunk));
            fed += chunk;
            break;
        case QXmlStreamReader::EndDocument:
            return true;
        default:
            break;
        }
    }
}

} // namespace

std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray &document)
{
    if (!nestedWithinLimit(document))
        return std::nullopt;
    QXmlStreamReader xml(document);
    // Up to the root element. Entity declarations are not wanted from outside: no DTD at all.
    while (!xml.atEnd() && !xml.isStartElement()) {
        if (xml.readNext() == QXmlStreamReader::DTD)
            return std::nullopt;
    }
    if (!xml.isStartElement() || xml.name() != u"rss" || !xml.namespaceUri().isEmpty())
        return std::nullopt;

    UpdateFeed feed;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"channel" || !xml.namespaceUri().isEmpty()) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() != u"item" || !xml.namespaceUri().isEmpty()) {
                xml.skipCurrentElement();
                continue;
            }
            if (std::optional<Item> item = readItem(xml))
                feed.m_items << *item;
        }
    }
    while (!xml.atEnd()) // whatever follows the root must still be well-formed
        xml.readNext();
    if (xml.hasError())
        return std::nullopt;
    return feed;
}

std::optional<UpdateFeed::Item> UpdateFeed::newestAbove(const DottedVersion &current) const
{
    std::optional<Item> newest;
    for (const Item &item : m_items) {
        if (item.parsedVersion > current && (!newest || item.parsedVersion > newest->parsedVersion))
            newest = item;
    }
    return newest;
}

} // namespace cobblewick
