#pragma once

#include "model/ClientSessionSummary.h"

#include <QWidget>

namespace cobblewick {

// One brief: the meeting's title and relative date over its summary as Markdown.
class ClientBriefSummaryRow : public QWidget {
    Q_OBJECT
public:
    explicit ClientBriefSummaryRow(const ClientSessionSummary &item, QWidget *parent = nullptr);
};

} // namespace cobblewick
