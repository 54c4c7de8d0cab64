#pragma once

#include <stdexcept>
#include <string>

#include "database/dialect/DatabaseType.h"

class otl_connect;

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The key of an entity that carries its uuid: the uuid's text, empty when
/// unset. An entity stored without one is given a new uuid, which the caller
/// receives.
template <class Entity>
struct CDefaultUniqueKeyPolicy
{
    static std::string Key(const Entity& entity) { return entity.uuid().uuid(); }

    template <class Record>
    static void Insert(Record& record, otl_connect& connection, DatabaseType type, std::string& key)
    {
        record.Insert(connection, type, key);
    }

    template <class Record>
    static void Update(Record& record, otl_connect& connection, DatabaseType type)
    {
        record.Update(connection, type);
    }
};

/// The key of a fingerprint hash: its 32 bytes, which the caller chooses; a
/// hash row is stored as it is and cannot be updated.
template <class Entity>
struct CDeviceFingerprintHashUniqueKeyPolicy
{
    static std::string Key(const Entity& entity) { return entity.hash(); }

    template <class Record>
    static void Insert(Record& record, otl_connect& connection, DatabaseType type)
    {
        record.Store(connection, type);
    }

    template <class Record>
    static void Update(Record&, otl_connect&, DatabaseType)
    {
        throw std::runtime_error("Method not implemented.");
    }
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
