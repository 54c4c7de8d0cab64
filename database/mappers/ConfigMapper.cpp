/*
 * Loads and saves one protobuf settings message as a single key/value row. Each call opens its own
 * transaction inside the retry wrapper and commits it there, while the conversion between message
 * and bytes stays outside, so a conversion failure goes straight to the caller without involving
 * the retry. Both directions treat empty bytes as an error, so a reader gets either a parsed
 * message or an exception.
 */
#include "database/mappers/ConfigMapper.h"

#include <stdexcept>
#include <string>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "database/mappers/KeyValuePairs.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Brix::Common::DataDefinition::Settings::ServerSettings;

CConfigMapper::CConfigMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool)
    : m_type(type), m_pool(std::move(pool))
{
}

std::int32_t CConfigMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::ConfigMapper);
}

std::shared_ptr<ServerSettings> CConfigMapper::GetServerSettings()
{
    std::string stored;
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CConfigMapper::GetServerSettings");
                                    // Assigned, not appended, so a repeated run of the body
                                    // replaces what an earlier attempt read.
                                    stored = ReadKeyValue(transaction.GetConnection(), m_type, kKey);
                                    transaction.Commit();
                                });
    if (stored.empty())
        throw std::runtime_error("Server settings in DB are empty.");
    auto settings = std::make_shared<ServerSettings>();
    if (!settings->ParseFromString(stored))
        throw std::runtime_error("Failed to deserialize server settings from DB.");
    return settings;
}

void CConfigMapper::SetServerSettings(const ServerSettings& settings)
{
    std::string encoded;
    // A protobuf message with no field set serializes to zero bytes. Storing that would make the
    // next GetServerSettings throw, so it is refused before a transaction is opened.
    if (!settings.SerializeToString(&encoded) || encoded.empty())
        throw std::runtime_error("Failed to serialize server settings to DB.");
    ExecuteWithTransactionRetry(m_type,
                                [&]
                                {
                                    CTransaction transaction(m_pool, "CConfigMapper::SetServerSettings");
                                    UpsertKeyValue(transaction.GetConnection(), m_type, kKey, encoded);
                                    transaction.Commit();
                                });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
