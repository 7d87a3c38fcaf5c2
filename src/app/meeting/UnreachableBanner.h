#pragma once

#include "meeting/NoticeCard.h"

namespace cobblewick {

// The card that says, in one line, that the backend cannot be reached and that typing is
// kept, while a screen's reads fail; hidden otherwise.
class UnreachableBanner : public NoticeCard {
    Q_OBJECT
public:
    explicit UnreachableBanner(QWidget *parent = nullptr);
};

} // namespace cobblewick
