#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/interfaces/ConfigMapper.h"

namespace Brix::Testing
{

/// A settings mapper that keeps the stored message in memory, for kernel
/// tests that need settings without a database; the real mapper is tested
/// against the database.
class CMemorySettingsMapper : public Brix::Common::Database::IConfigMapper
{
public:
    std::int32_t GetMapperType() override { return 307; }
    std::shared_ptr<Brix::Common::DataDefinition::Settings::ServerSettings> GetServerSettings() override;
    void SetServerSettings(const Brix::Common::DataDefinition::Settings::ServerSettings& settings) override;

    /// Replaces the stored message (no message: nothing stored).
    void Store(std::optional<Brix::Common::DataDefinition::Settings::ServerSettings> settings);
    /// The next SetServerSettings throws this text and stores nothing.
    void FailNextStore(std::string text);
    int reads = 0;
    int stores = 0;

private:
    std::mutex m_lock;
    std::optional<Brix::Common::DataDefinition::Settings::ServerSettings> m_stored;
    std::string m_failure;
};

/// A database resource (type 5) that offers only the settings mapper.
class CSettingsDatabase : public Brix::Common::Kernel::IDatabaseResource
{
public:
    CSettingsDatabase();
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::Database;
    }
    std::shared_ptr<Brix::Common::Database::IMapper> GetMapper(std::int32_t mapperType) override;
    std::shared_ptr<Brix::Common::Database::IMapper> CloneMapper(std::int32_t mapperType) override;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> GetTransactionManager() override
    {
        return nullptr;
    }

    const std::shared_ptr<CMemorySettingsMapper> mapper;
};

}  // namespace Brix::Testing
