#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/mappers/types/Mapper.h"
#include "database/security/AuthenticationEntities.h"
#include "database/security/RecordLoadType.h"

namespace Brix::Common::Services::Authentication
{
class CloningValidation;
}

namespace Brix::Common::DataDefinition::Authentication
{
enum CloningTicketAnswer : int;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// The cloning validation tickets: questions to the administrator about a
/// device whose hardware looks like another one's. After every change the
/// device's row of the aggregated computer table tells whether it still has
/// unanswered tickets. Every operation runs on the connection of the
/// caller's transaction and commits nothing.
class ICloningValidationMapper : public Brix::Common::Database::IMapper
{
public:
    using Answer = Brix::Common::DataDefinition::Authentication::CloningTicketAnswer;

    /// Stores the ticket, under a new uuid when it has none; returns its uuid.
    virtual std::string InsertValidation(
        const Brix::Common::Services::Authentication::CloningValidation& ticket, otl_connect& connection) = 0;
    /// Locks and rewrites the stored ticket; throws CRecordNotFoundException
    /// when it is not stored.
    virtual void UpdateValidation(const Brix::Common::Services::Authentication::CloningValidation& ticket,
                                  otl_connect& connection) = 0;
    /// Nothing for an empty uuid or a ticket that is not stored.
    virtual void RemoveValidation(const std::string& ticketUuid, otl_connect& connection) = 0;
    /// True and `ticket` filled when the uuid is stored; else `ticket` stays
    /// as it was.
    virtual bool GetValidation(const std::string& ticketUuid,
                               Brix::Common::Services::Authentication::CloningValidation& ticket,
                               otl_connect& connection, RecordLoadType loadType) = 0;
    /// Every ticket of the device, in the order the database returns them.
    virtual std::vector<Brix::Common::Services::Authentication::CloningValidation> GetDeviceValidations(
        const std::string& deviceUuid, otl_connect& connection) = 0;
    /// Gives the device's tickets the answer (none: unanswered again) and the
    /// current time as their update time; with `currentAnswers` only those
    /// whose answer is one of them. An empty list of current answers throws
    /// before anything is sent.
    virtual void SetDeviceAnswer(const std::string& deviceUuid, std::optional<Answer> answer,
                                 const std::optional<std::vector<Answer>>& currentAnswers,
                                 otl_connect& connection) = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
