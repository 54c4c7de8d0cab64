#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/mappers/ProcedureCall.h"
#include "database/mappers/authentication/AuthenticationRecord.h"
#include "database/odbc/OtlTypes.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class COtlNocommitLobStream;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
{

/// A cloning ticket: a row of the cloning-ticket log table
/// tblf_computercloningtickets_status, read and written by plain statements
/// of each engine. A new row gets severity 3 and the next change sequence
/// number (one more than the table's highest, 1 in an empty table) as both
/// its CSN and its sequence number. `uuid` is the ticket uuid; `id` is unused.
class CCloningValidationRecord : public CAuthenticationRecord
{
public:
    void Store(otl_connect& connection, DatabaseType type) override;
    void Update(otl_connect& connection, DatabaseType type) override;
    bool Load(otl_connect& connection, DatabaseType type, const std::string& uuid,
              RecordLoadType loadType) override;
    void Remove(otl_connect& connection, DatabaseType type, const std::string& uuid) override;

    /// The tickets of a computer, appended.
    static void GetByComputer(otl_connect& connection, DatabaseType type, const std::string& computerUuid,
                              std::vector<CCloningValidationRecord>& tickets);
    /// Whether a ticket of the computer has no answer yet.
    static bool FindUnansweredCloningQuestionsForDevice(otl_connect& connection, DatabaseType type,
                                                        const std::string& computerUuid);
    /// Sets the answer (NULL when absent) and the current time as the update
    /// time of the computer's tickets; with `currentAnswers`, which must not be
    /// empty, only of those whose answer is one of them.
    static void AnswerForComputer(otl_connect& connection, DatabaseType type, const std::string& computerUuid,
                                  std::optional<std::int64_t> answer,
                                  const std::optional<std::vector<std::int64_t>>& currentAnswers);
    /// The tickets raised more than `days` days before the server's clock:
    /// unanswered ones, or all; at most `limit` of them, every one for 0.
    static void GetUnansweredTop(otl_connect& connection, DatabaseType type, std::int32_t days,
                                 std::int32_t limit, std::vector<CCloningValidationRecord>& tickets);
    static void GetAllTop(otl_connect& connection, DatabaseType type, std::int32_t days, std::int32_t limit,
                          std::vector<CCloningValidationRecord>& tickets);

    /// The routines that the record calls.
    static std::vector<ProcedureCall> Routines();

    /// The statements of the engine.
    static std::string StoreSql(DatabaseType type);
    static std::string UpdateSql(DatabaseType type);
    static std::string LoadSql(DatabaseType type, RecordLoadType loadType);
    static std::string RemoveSql(DatabaseType type);
    static std::string GetByComputerSql(DatabaseType type);
    static std::string FindUnansweredSql(DatabaseType type);
    /// With a filter of `filterSize` answers, or none.
    static std::string AnswerForComputerSql(DatabaseType type, std::optional<std::size_t> filterSize);

    /// False while the ticket is not answered (Answer is NULL).
    bool hasAnswer = false;
    std::int64_t answer = 0;
    std::string computerUuid;
    std::string hardwareUuid;
    otl_datetime occurred;
    otl_datetime updatedAt;
    std::string targetComputerName;
    /// The writing server's identity.
    std::string sourceUuid;
    std::int32_t sourceUuidId = 0;

private:
    void ReadRow(COtlNocommitLobStream& stream);
    static void ReadTickets(COtlNocommitLobStream& stream, std::vector<CCloningValidationRecord>& tickets);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication
