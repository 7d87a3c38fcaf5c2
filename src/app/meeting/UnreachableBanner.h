#pragma once

#include "meeting/NoticeCard.h"

namespace cobblewick {

class AppModel;

// The card that says, in one line, that the backend cannot be reached and that typing is
// kept, while a screen's reads fail; hidden otherwise. While saves fail as well, the
// window's card of unsaved changes says the same with why, and while the backend refuses the
// session the card that offers signing in again does: this one stays hidden.
class UnreachableBanner : public NoticeCard {
    Q_OBJECT
public:
    explicit UnreachableBanner(const AppModel &model, QWidget *parent = nullptr);

    void setReadsFailing(bool failing);

private:
    void present();

    const AppModel &m_model;
    bool m_readsFailing = false;
};

} // namespace cobblewick
