/*
 * Runs the lookup routines of users, groups and permission sets and turns their rows into uuid
 * texts. The public functions pick a routine and pass it on to ByText or ByUuidText, which clear
 * the output, open a stream, bind the one argument and let ReadUuids or ReadRelations drain the
 * rows. SecurityLookupRoutines hands out the same call constants that the lookups use, so both
 * stay in step.
 */
#include "database/mappers/security/SecurityLookups.h"

#include <memory>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr int kMaxLongSize = 32768;
constexpr const char* kTextArgument = ":p1<char[1024]>";

// Two kinds of argument occur here: a text of up to 1024 characters for login and SID, and the
// shared row-uuid argument for the others.
const ProcedureCall kByLogin{"usp_security_users_get_by_login", kTextArgument};
const ProcedureCall kBySid{"usp_security_groups_get_by_sid", kTextArgument};
const ProcedureCall kGroupsByUser{"usp_security_groups_get_by_user", kLoadRowArguments};
const ProcedureCall kUsersByGroup{"usp_security_users_get_by_group", kLoadRowArguments};
const ProcedureCall kGroupsByCompetence{"usp_security_groups_get_by_competence", kLoadRowArguments};
const ProcedureCall kCompetencesByGroup{"usp_competences_get_by_group", kLoadRowArguments};

// Opens the routine in the form of the work's database type. The stream belongs to the caller, who
// has to bind the argument before reading.
std::unique_ptr<COtlNocommitLobStream> Open(CTransactionWork& work, const ProcedureCall& call)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return std::make_unique<COtlNocommitLobStream>(1, sql.c_str(), work.GetConnection(), true, kMaxLongSize);
}

void ReadUuids(COtlNocommitLobStream& stream, std::vector<std::string>& uuids)
{
    // The end is tested before the first read, so a lookup without hits simply leaves the list
    // empty.
    while (!stream.eof())
        uuids.push_back(BinaryToUuid(ReadText(stream)));
}

void ReadRelations(COtlNocommitLobStream& stream, std::vector<SecurityRelationUuids>& relations)
{
    while (!stream.eof())
    {
        SecurityRelationUuids relation;
        // The relation's own uuid comes first in the row, the object's second. Both columns have
        // the same type, so reading them in the wrong order would raise no error.
        relation.relationUuid = BinaryToUuid(ReadText(stream));
        relation.objectUuid = BinaryToUuid(ReadText(stream));
        relations.push_back(std::move(relation));
    }
}

void ByText(CTransactionWork& work, const ProcedureCall& call, const std::string& text,
            std::vector<std::string>& uuids)
{
    // Cleared before the stream is opened, so that a failing call cannot leave the results of an
    // earlier lookup behind.
    uuids.clear();
    const auto stream = Open(work, call);
    *stream << text;
    ReadUuids(*stream, uuids);
}

// The bytes of the uuid text are bound; a text that is no uuid binds bytes
// that match no row.
void ByUuidText(CTransactionWork& work, const ProcedureCall& call, const std::string& uuid,
                std::vector<SecurityRelationUuids>& relations)
{
    relations.clear();
    const auto stream = Open(work, call);
    *stream << UuidToBinary(uuid);
    ReadRelations(*stream, relations);
}

}  // namespace

void GetNativeUserUuidsByLogin(CTransactionWork& work, const std::string& login,
                               std::vector<std::string>& uuids)
{
    ByText(work, kByLogin, login, uuids);
}

void GetGroupUuidsBySid(CTransactionWork& work, const std::string& sid, std::vector<std::string>& uuids)
{
    ByText(work, kBySid, sid, uuids);
}

void GetGroupsByUser(CTransactionWork& work, const std::string& userUuid,
                     std::vector<SecurityRelationUuids>& relations)
{
    ByUuidText(work, kGroupsByUser, userUuid, relations);
}

void GetUsersByGroup(CTransactionWork& work, const std::string& groupUuid,
                     std::vector<SecurityRelationUuids>& relations)
{
    ByUuidText(work, kUsersByGroup, groupUuid, relations);
}

void GetGroupsByCompetence(CTransactionWork& work, const boost::uuids::uuid& competenceUuid,
                           std::vector<SecurityRelationUuids>& relations)
{
    // The argument is already a uuid and is bound as such. That is why this lookup does not go
    // through ByUuidText, which converts from text, though its steps are otherwise the same.
    relations.clear();
    const auto stream = Open(work, kGroupsByCompetence);
    *stream << competenceUuid;
    ReadRelations(*stream, relations);
}

void GetCompetencesByGroup(CTransactionWork& work, const std::string& groupUuid,
                           std::vector<SecurityRelationUuids>& relations)
{
    ByUuidText(work, kCompetencesByGroup, groupUuid, relations);
}

std::vector<ProcedureCall> SecurityLookupRoutines()
{
    // The order is part of the contract given in the header, so a new lookup must take the same
    // place here as its declaration has there.
    return {kByLogin, kBySid, kGroupsByUser, kUsersByGroup, kGroupsByCompetence, kCompetencesByGroup};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
