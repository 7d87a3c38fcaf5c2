/*
 * Shows the AppModel's client list as flat list rows without keeping a copy: each call reads from
 * the AppModel, and every clientsChanged resets the model so views query it again.
 */
#include "client/ClientListModel.h"

#include "app/AppModel.h"
#include "client/ClientPageModel.h"

namespace cobblewick {

ClientListModel::ClientListModel(AppModel &model, QObject *parent) : QAbstractListModel(parent), m_model(model)
{
    // The published list is replaced whole; rows are read from it on demand.
    connect(&m_model, &AppModel::clientsChanged, this, [this] {
        // No local state changes between begin and end; the reset only makes views drop cached
        // rows and ask rowCount and data again.
        beginResetModel();
        endResetModel();
    });
}

int ClientListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent gets zero rows, which keeps the list flat.
    return parent.isValid() ? 0 : int(m_model.clients().size());
}

QVariant ClientListModel::data(const QModelIndex &index, int role) const
{
    // This check rejects a row outside rowCount() or an index with a parent before at() reads the
    // row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Client &client = m_model.clients().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return client.name;
    case IdRole:
        return client.id;
    case EmailRole:
        // A missing or blank e-mail returns an invalid QVariant, and the delegate then draws no
        // second line.
        if (const std::optional<QString> email = ClientPageModel::shownEmail(client))
            return *email;
        return {};
    default:
        return {};
    }
}

} // namespace cobblewick
