#pragma once

#include <memory>

#include "database/mappers/interfaces/DGMemStorageMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

class DGMemStorage;

/// The dynamic-group storage's data mapper (mapper type 335); it shares the
/// storage with the log plug-in that keeps it current and the report contexts.
class CDGMemStorageMapper : public Brix::Common::Database::IDGMemStorageMapper
{
public:
    explicit CDGMemStorageMapper(std::shared_ptr<DGMemStorage> storage);
    ~CDGMemStorageMapper() override;

    std::int32_t GetMapperType() override;
    /// Runs the loader's full load over the mapper's storage.
    void LoadAllDevices(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                        std::int32_t databaseType) override;

    const std::shared_ptr<DGMemStorage>& GetStorage() const { return m_storage; }

private:
    std::shared_ptr<DGMemStorage> m_storage;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
