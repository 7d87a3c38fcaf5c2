#pragma once

#include <QAbstractListModel>

namespace cobblewick {

class AppModel;

// The application model's clients as list rows, in its order, without sorting or
// filtering; every newly published list resets the rows. The display role is the name as
// stored; EmailRole the trimmed e-mail, or nothing when it is absent or blank.
class ClientListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, EmailRole };

    explicit ClientListModel(AppModel &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    AppModel &m_model;
};

} // namespace cobblewick
