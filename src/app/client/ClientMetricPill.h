#pragma once

#include "meeting/MetadataChip.h"

namespace cobblewick {

// A stat pill of the client page: the note header's chip at 14 px with wider padding. The
// Memory pill takes clicks; the others take none.
class ClientMetricPill : public MetadataChip {
    Q_OBJECT
public:
    static constexpr Look pillLook{14, 14, 6, 12, 8};

    ClientMetricPill(const QString &systemImage, const QString &title, bool clickable, QWidget *parent = nullptr);
};

} // namespace cobblewick
