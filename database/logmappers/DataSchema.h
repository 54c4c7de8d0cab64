#pragma once

#include <boost/function.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/logmappers/SelectObjectSerializable.h"
#include "database/logmappers/interfaces/UpgradeLogMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// The registry of select factories that read the stored logs, per log type
/// and kind of read. Each read builds a fresh select object, renders its SQL
/// for the registry's database type and opens a stream with its inputs
/// written. The registry is filled on one thread before it is shared and is
/// read only afterwards.
class CDataSchema : public IReadDataSchema
{
public:
    using RowCreator = CSelectObjectSerializable::RowCreator;
    using SelectFactory = boost::function<std::shared_ptr<CSelectObjectSerializable>(RowCreator)>;

    explicit CDataSchema(DatabaseType databaseType) : m_databaseType(databaseType) {}

    void RegisterReadDataFactory(std::int32_t logType, const SelectFactory& factory);
    void RegisterReadRowLengthFactory(std::int32_t logType, const SelectFactory& factory);
    void RegisterReadByPrimaryFactory(std::int32_t logType, const SelectFactory& factory);
    void RegisterReadStateByUuidFactory(std::int32_t logType, const SelectFactory& factory);
    void RegisterTopOffsetFactory(std::int32_t logType, const SelectFactory& factory);

    using IReadDataSchema::GetReadSelectObject;
    SelectAndStream GetReadSelectObject(CTransaction& transaction, std::int32_t logType, std::int64_t p1,
                                        std::int64_t p2, std::vector<LogRow>& rows,
                                        otl_result_mode mode) override;
    SelectAndStream GetReadRowLengthSelectObject(CTransaction& transaction, std::int32_t logType,
                                                 std::int64_t p1, std::int64_t p2,
                                                 std::vector<LogRow>& rows) override;
    /// Binds ":logtype" to the log type and ":p1" to the key, each where the
    /// statement has it, so that the key-frame join of a status log type
    /// receives its log type.
    SelectAndStream GetReadByPrimarySelectObject(CTransaction& transaction, std::int32_t logType,
                                                 std::int64_t primary, std::vector<LogRow>& rows) override;
    /// Throws the UUID parser's error for a malformed text.
    SelectAndStream GetReadStateByUuidSelectObject(CTransaction& transaction, std::int32_t logType,
                                                   const std::string& uuid,
                                                   std::vector<LogRow>& rows) override;
    SelectAndStream GetTopOffsetSelectObject(CTransaction& transaction, std::int32_t logType,
                                             std::vector<LogRow>& rows) override;

    /// The stored text: per kind an array of {"log", "factory"} entries in
    /// ascending log type order. Throws when read data and read row length
    /// do not cover the same log types.
    std::string Serialize() const;
    /// A registry of the same database type filled from such a text; what
    /// cannot be read stays empty.
    std::shared_ptr<IReadDataSchema> Deserialize(const std::string& text) const;

    std::string ToText() const override { return Serialize(); }
    std::shared_ptr<IReadDataSchema> FromText(const std::string& text) const override
    {
        return Deserialize(text);
    }

private:
    using FactoryMap = std::map<std::int32_t, SelectFactory>;

    struct Kind
    {
        FactoryMap CDataSchema::*map;
        const char* key;
    };
    static const std::vector<Kind>& Kinds();

    SelectAndStream Open(CTransaction& transaction, const FactoryMap& factories, const char* missing,
                         std::int32_t logType, std::vector<LogRow>& rows, bool withSymbols,
                         otl_result_mode mode = otl_result_mode::cached) const;

    FactoryMap m_readData;
    FactoryMap m_readRowLength;
    FactoryMap m_readByPrimary;
    FactoryMap m_readStateByUuid;
    FactoryMap m_topOffset;
    DatabaseType m_databaseType;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
