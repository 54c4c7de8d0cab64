#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database/connection/ConnectionCreator.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// Clones the prototype resource and logs the clone on, trying again at
/// once after a failed log-on until the attempts or the time limit are used
/// up. Logs nothing: the callers do.
class COtlConnectionCreator : public IConnectionCreator
{
public:
    COtlConnectionCreator(std::string connectionString, std::int32_t maxConnectAttempts,
                          std::int32_t maxConnectSeconds);
    ~COtlConnectionCreator() override = default;

    std::shared_ptr<CConnectionResource> CreateConnection() override;
    void SetConnectionPrototype(std::shared_ptr<CConnectionResource> prototype) override;
    void CheckDriverManager() override;

private:
    std::string m_connectionString;
    std::int32_t m_maxConnectAttempts;
    std::int32_t m_maxConnectSeconds;
    std::shared_ptr<CConnectionResource> m_prototype;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl
