#pragma once

#include <QWidget>

class QLabel;

namespace cobblewick {

// The capsule that says the note is being processed: a small progress indicator and the
// message in the secondary colour.
class ProcessingBanner : public QWidget {
    Q_OBJECT
public:
    explicit ProcessingBanner(const QString &message = {}, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message;
};

} // namespace cobblewick
