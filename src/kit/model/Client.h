#pragma once

#include "model/JsonCoding.h"

#include <QHashFunctions>
#include <QString>

#include <functional>

namespace cobblewick {

// A coach's client. Equality and hashing use the id alone, so a client whose
// name or notes changed is still the same entry for selection and navigation.
struct Client {
    QString id;
    QString name;
    std::optional<QString> email;
    std::optional<QString> company;
    std::optional<QString> roleTitle;
    std::optional<QString> coachingType;
    std::optional<QString> status;
    std::optional<QString> timezone;
    std::optional<QString> notesPrivate;

    friend bool operator==(const Client &a, const Client &b) { return a.id == b.id; }
    friend size_t qHash(const Client &client, size_t seed = 0) noexcept { return qHash(client.id, seed); }

    static constexpr auto jsonFields()
    {
        using R = Client;
        return std::tuple(json::field("id", &R::id), json::field("name", &R::name), json::field("email", &R::email),
                          json::field("company", &R::company), json::field("roleTitle", &R::roleTitle),
                          json::field("coachingType", &R::coachingType), json::field("status", &R::status),
                          json::field("timezone", &R::timezone), json::field("notesPrivate", &R::notesPrivate));
    }
};

} // namespace cobblewick

template<>
struct std::hash<cobblewick::Client> {
    size_t operator()(const cobblewick::Client &client) const noexcept { return qHash(client.id); }
};
