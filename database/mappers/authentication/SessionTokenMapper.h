#pragma once

#include <memory>

#include "database/security/SessionTokenMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class ITransactionManagerOtl;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

class CSessionTokenRecord;

/// The session tokens table through CSessionTokenRecord: converts between
/// the SessionToken message and the record, on the connection of the calling
/// thread's transaction or on the one given. The session token register owns
/// the one instance; it is not filed under a mapper type of its own. No state:
/// any thread.
class CSessionTokenMapper : public ISessionTokenMapper
{
public:
    explicit CSessionTokenMapper(std::shared_ptr<ITransactionManagerOtl> transactionManager);

    void Store(const SessionToken& token) override;
    void RemoveByValue(const std::string& value) override;
    void RemoveByValue(const std::string& value, otl_connect& connection) override;
    void RemoveByExpirationDate(const UTCTime& date) override;
    bool GetByValue(const std::string& value, SessionToken& token) override;
    bool GetByValue(const std::string& value, SessionToken& token, otl_connect& connection) override;
    void GetByEntity(const EntityIdentification& entity, std::vector<SessionToken>& tokens) override;
    void GetByEntity(const EntityIdentification& entity, std::vector<SessionToken>& tokens,
                     otl_connect& connection) override;
    void GetFirstTokens(std::int32_t count, std::vector<SessionToken>& tokens) override;

    static CSessionTokenRecord ToRecord(const SessionToken& token);
    static SessionToken FromRecord(const CSessionTokenRecord& record);

private:
    otl_connect& CurrentConnection();

    std::shared_ptr<ITransactionManagerOtl> m_transactionManager;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
