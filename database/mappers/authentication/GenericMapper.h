#pragma once

#include <memory>
#include <string>

#include "database/dialect/DatabaseType.h"
#include "database/security/RecordLoadType.h"
#include "database/security/RecordNotFoundException.h"

class otl_connect;

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The common part of the authentication mappers: an entity is stored
/// through a record of its table, converted by the derived mapper in both
/// directions, and found by the key that `KeyPolicy` takes from it. Every
/// operation runs on the connection of the caller's transaction and commits
/// nothing; the mapper keeps no state between calls.
template <class Entity, class Record, class KeyPolicy>
class CGenericMapper
{
public:
    CGenericMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
        : m_databaseType(type), m_pool(std::move(pool))
    {
    }
    virtual ~CGenericMapper() = default;

    virtual void FillRecord(const Entity& entity, Record& record) = 0;
    virtual void FillEntity(const Record& record, Entity& entity) = 0;

    /// Stores the entity; `key` receives its uuid (a new one for an entity
    /// without).
    void Insert(const Entity& entity, std::string& key, otl_connect& connection)
    {
        Record record;
        FillRecord(entity, record);
        KeyPolicy::Insert(record, connection, m_databaseType, key);
    }

    /// Stores the entity under the key it carries.
    void Insert(const Entity& entity, otl_connect& connection)
    {
        Record record;
        FillRecord(entity, record);
        KeyPolicy::Insert(record, connection, m_databaseType);
    }

    /// Locks the stored row of the entity's key and overwrites it; throws
    /// CRecordNotFoundException, writing nothing, when there is none.
    void Update(const Entity& entity, otl_connect& connection)
    {
        const std::string key = KeyPolicy::Key(entity);
        Record record;
        if (!record.Load(connection, m_databaseType, key, RecordLoadType::Exclusive))
            throw Brix::Database::Common::Dal::OdbcOtl::Server::CRecordNotFoundException(
                key.empty() ? std::string("CGenericMapper::Update: Cannot update object without uuid.")
                            : "CGenericMapper::Update: Cannot update object with uuid: " + key +
                                  ", it doesn`t exist.");
        FillRecord(entity, record);
        KeyPolicy::Update(record, connection, m_databaseType);
    }

    /// True and `entity` filled when the key is stored; else `entity` stays
    /// as it was.
    bool Load(const std::string& key, Entity& entity, otl_connect& connection, RecordLoadType loadType)
    {
        Record record;
        if (!record.Load(connection, m_databaseType, key, loadType))
            return false;
        FillEntity(record, entity);
        return true;
    }

    /// Deletes the key's row; a key that is not stored is no error.
    void Remove(const std::string& key, otl_connect& connection)
    {
        Record record;
        record.Remove(connection, m_databaseType, key);
    }

protected:
    DatabaseType m_databaseType;
    /// Kept for the mapper's lifetime; the operations use the caller's connection.
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
