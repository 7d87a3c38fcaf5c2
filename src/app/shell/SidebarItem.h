#pragma once

#include <QHashFunctions>
#include <QString>

namespace cobblewick {

// The main window's route: what the sidebar selects and the detail column shows. Two items
// are equal when they have the same kind and, for client and meeting, the same identifier.
class SidebarItem {
public:
    enum class Kind { client, meeting, home, clients };

    static SidebarItem client(QString id) { return SidebarItem(Kind::client, std::move(id)); }
    static SidebarItem meeting(QString id) { return SidebarItem(Kind::meeting, std::move(id)); }
    static SidebarItem home() { return SidebarItem(Kind::home, {}); }
    static SidebarItem clients() { return SidebarItem(Kind::clients, {}); }

    Kind kind() const { return m_kind; }
    // The client or meeting identifier; empty for home and clients.
    const QString &id() const { return m_id; }

    friend bool operator==(const SidebarItem &a, const SidebarItem &b)
    {
        return a.m_kind == b.m_kind && a.m_id == b.m_id;
    }
    friend size_t qHash(const SidebarItem &item, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, int(item.m_kind), item.m_id);
    }

private:
    SidebarItem(Kind kind, QString id) : m_kind(kind), m_id(std::move(id)) {}

    Kind m_kind;
    QString m_id;
};

} // namespace cobblewick
