/*
 * Sets up a MetadataChip with the pill look; the pointing-hand cursor is set only when the pill is
 * clickable.
 */
#include "client/ClientMetricPill.h"

namespace cobblewick {

ClientMetricPill::ClientMetricPill(const QString &systemImage, const QString &title, bool clickable, QWidget *parent)
    : MetadataChip(systemImage, title, false, pillLook, parent)
{
    setObjectName(QStringLiteral("metricPill"));
    setClickable(clickable);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
}

} // namespace cobblewick
