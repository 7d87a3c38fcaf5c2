#pragma once

#include "model/Meeting.h"

#include <QAbstractButton>

namespace cobblewick {

class AppModel;
class ElidedLabel;
class EventMetaLabel;

// One recent session on the home page: its title over its client, and a chevron; the whole
// row is a flat button. It shows no date.
class RecentSessionRow : public QAbstractButton {
    Q_OBJECT
public:
    RecentSessionRow(const AppModel &model, const Meeting &meeting, QWidget *parent = nullptr);

    const Meeting &meeting() const { return m_meeting; }
    QString title() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Meeting m_meeting;
    ElidedLabel *m_title;
    EventMetaLabel *m_client;
};

} // namespace cobblewick
