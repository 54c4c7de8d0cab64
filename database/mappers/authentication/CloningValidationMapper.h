#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DataDefinition/Authentication/cloning_ticket_answer_proto.pb.h"
#include "Services/Authentication/cloning_validation.pb.h"
#include "database/mappers/authentication/CloningValidationRecord.h"
#include "database/mappers/authentication/GenericMapper.h"
#include "database/mappers/authentication/UniqueKeyPolicy.h"
#include "database/security/CloningValidationMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The cloning validation tickets in the cloning-ticket log table. Every
/// ticket it writes names this server as its source: the source uuid given
/// at construction and its static-object id, which is resolved on the
/// connection of the first write (the id routine creates it when missing)
/// and kept. After every change the device's computer_has_cloning_tickets
/// in tbl_computers_aggr follows whether it has unanswered tickets.
class CCloningValidationMapper
    : public ICloningValidationMapper,
      public CGenericMapper<
          Brix::Common::Services::Authentication::CloningValidation, CCloningValidationRecord,
          CDefaultUniqueKeyPolicy<Brix::Common::Services::Authentication::CloningValidation>>
{
public:
    CCloningValidationMapper(DatabaseType type, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                             std::string sourceUuid);

    std::int32_t GetMapperType() override;
    std::string InsertValidation(const Brix::Common::Services::Authentication::CloningValidation& ticket,
                                 otl_connect& connection) override;
    void UpdateValidation(const Brix::Common::Services::Authentication::CloningValidation& ticket,
                          otl_connect& connection) override;
    void RemoveValidation(const std::string& ticketUuid, otl_connect& connection) override;
    bool GetValidation(const std::string& ticketUuid,
                       Brix::Common::Services::Authentication::CloningValidation& ticket,
                       otl_connect& connection, RecordLoadType loadType) override;
    std::vector<Brix::Common::Services::Authentication::CloningValidation> GetDeviceValidations(
        const std::string& deviceUuid, otl_connect& connection) override;
    void SetDeviceAnswer(const std::string& deviceUuid, std::optional<Answer> answer,
                         const std::optional<std::vector<Answer>>& currentAnswers,
                         otl_connect& connection) override;

    void FillRecord(const Brix::Common::Services::Authentication::CloningValidation& ticket,
                    CCloningValidationRecord& record) override;
    void FillEntity(const CCloningValidationRecord& record,
                    Brix::Common::Services::Authentication::CloningValidation& ticket) override;

    /// The number stored in the Answer column for an answer (a resource
    /// identifier of its text), and back; a value outside the table throws
    /// std::out_of_range "bimap<>: invalid key".
    static std::int64_t StoredAnswer(Answer answer);
    static Answer AnswerOfStored(std::int64_t stored);

private:
    using Generic =
        CGenericMapper<Brix::Common::Services::Authentication::CloningValidation, CCloningValidationRecord,
                       CDefaultUniqueKeyPolicy<Brix::Common::Services::Authentication::CloningValidation>>;

    /// Resolves the source id on the connection the first time it is needed.
    void ResolveSourceId(otl_connect& connection);
    /// Brings the device's has-cloning-tickets flag in line; nothing for a
    /// device without aggregated computer row.
    void RefreshDevice(const std::string& deviceUuid, otl_connect& connection);

    std::string m_sourceUuid;
    std::mutex m_sourceIdMutex;
    std::optional<std::int32_t> m_sourceId;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
