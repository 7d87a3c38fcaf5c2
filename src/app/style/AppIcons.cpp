/*
 * Maps the app's symbol names to icon theme names and renders them as single-colour pixmaps. Every
 * lookup goes through one static table built on first use. icon resolves the theme name through
 * the desktop icon theme, and tinted paints that icon and then recolours every painted pixel with
 * the given colour, keeping the icon's alpha.
 */
#include "AppIcons.h"

#include <QHash>
#include <QPainter>

namespace cobblewick {

namespace {

const QHash<QString, QString> &table()
{
    // Several symbols share one theme name, so the mapping cannot be reversed, and symbols() lists
    // keys, not distinct icons.
    static const QHash<QString, QString> names = {
        {"arrow.down", "go-down-symbolic"},
        {"arrow.down.circle.fill", "folder-download-symbolic"},
        {"arrow.right", "go-next-symbolic"},
        {"arrow.up.right", "go-jump-symbolic"},
        {"arrow.up.right.circle", "go-up-symbolic"},
        {"book.fill", "accessories-dictionary-symbolic"},
        {"bubble.left.and.text.bubble.right", "chat-message-new-symbolic"},
        {"calendar", "x-office-calendar-symbolic"},
        {"calendar.badge.clock", "appointment-soon-symbolic"},
        {"captions.bubble", "media-view-subtitles-symbolic"},
        {"chart.bar", "view-grid-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"checkmark.circle", "emblem-ok-symbolic"},
        {"chevron.down", "pan-down-symbolic"},
        {"chevron.left", "pan-start-symbolic"},
        {"chevron.right", "pan-end-symbolic"},
        {"chevron.up", "pan-up-symbolic"},
        {"chevron.up.chevron.down", "pan-down-symbolic"},
        {"clock", "preferences-system-time-symbolic"},
        {"envelope", "mail-unread-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"folder", "folder-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"house", "go-home-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"paperplane.circle", "mail-send-symbolic"},
        {"person", "avatar-default-symbolic"},
        {"person.2", "system-users-symbolic"},
        {"person.badge.plus", "contact-new-symbolic"},
        {"person.crop.circle", "avatar-default-symbolic"},
        {"person.crop.circle.badge.questionmark", "dialog-question-symbolic"},
        {"play.fill", "media-playback-start-symbolic"},
        {"plus", "list-add-symbolic"},
        {"plus.circle.fill", "list-add-symbolic"},
        {"square.and.arrow.down", "document-save-symbolic"},
        {"square.and.pencil", "document-edit-symbolic"},
        {"stop.fill", "media-playback-stop-symbolic"},
        {"target", "find-location-symbolic"},
        {"text.bubble", "user-available-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"video", "camera-web-symbolic"},
        {"waveform", "microphone-sensitivity-high-symbolic"},
        {"waveform.path.ecg", "power-profile-performance-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"xmark.circle.fill", "edit-clear-symbolic"},
    };
    return names;
}

} // namespace

// An unknown symbol gives an empty string, which icon turns into a null icon.
QString AppIcons::themeName(const QString &symbol) { return table().value(symbol); }

QIcon AppIcons::icon(const QString &symbol)
{
    const QString name = themeName(symbol);
    // QIcon::fromTheme can still return a null icon when the current theme lacks the name; tinted
    // then returns a blank pixmap.
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

QPixmap AppIcons::tinted(const QString &symbol, int size, const QColor &color, qreal devicePixelRatio)
{
    const QIcon source = icon(symbol);
    // Allocated in device pixels and marked with the ratio, so it paints at size logical pixels:
    // size 13 at ratio 2 is 26 × 26 device pixels.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Filled transparent first, so an unknown symbol yields an invisible square of the right size
    // and the recolouring below tints only the icon's painted pixels.
    pixmap.fill(Qt::transparent);
    if (source.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    source.paint(&painter, QRect(0, 0, size, size));
    // SourceIn keeps the icon's alpha and replaces its colours, so the icon's own colours are
    // discarded and its shape is filled with color.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(0, 0, size, size), color);
    return pixmap;
}

// Keys come in hash order, which is unspecified and may differ between runs.
QList<QString> AppIcons::symbols() { return table().keys(); }

} // namespace cobblewick
