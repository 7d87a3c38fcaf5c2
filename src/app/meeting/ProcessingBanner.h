#pragma once

#include "MaterialPanel.h"

class QLabel;

namespace cobblewick {

// The capsule that says the note is being processed: a small progress indicator and the
// message in the secondary colour.
class ProcessingBanner : public MaterialPanel {
    Q_OBJECT
public:
    explicit ProcessingBanner(const QString &message = {}, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

private:
    QLabel *m_message;
};

} // namespace cobblewick
