/*
 * Moves a permission set between its record, its table row with the rows of its access rights, and
 * a replication message. In memory the rights are a list of single access types, while the
 * database holds three flags per resource, so AccessLevels condenses the list before a store and
 * LoadRow expands the flags again. Row and rights are handled by separate routines, run one after
 * another in the caller's work and linked by the numeric id.
 */
#include "database/mappers/security/CompetenceRecord.h"

#include <algorithm>

#include "DataDefinition/Replication/replicationstaticobject_security.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

namespace Security = Brix::Common::DataDefinition::Security;

constexpr const char* kIdArgument = ":p1<int>";
constexpr int kMaxLongSize = 32768;

// The caller owns the stream and must bind the id to :p1 before the routine can give rows or take
// effect.
std::unique_ptr<COtlNocommitLobStream> OpenById(CTransactionWork& work, const ProcedureCall& call,
                                                bool lobMode)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return std::make_unique<COtlNocommitLobStream>(1, sql.c_str(), work.GetConnection(), lobMode,
                                                   kMaxLongSize);
}

Security::AccessRight Right(const std::string& resource, Security::AccessType type)
{
    Security::AccessRight right;
    right.mutable_resourceuuid()->set_uuid(resource);
    right.set_accesstype(type);
    return right;
}

int LevelOf(Security::AccessType type)
{
    switch (type)
    {
        case Security::READ:
            return 1;
        case Security::USE:
            return 2;
        case Security::WRITE:
            return 3;
        // A right of another type still gets an entry at level 0. StoreRow then adds a row with
        // all three flags off, from which LoadRow makes no right.
        default:
            return 0;
    }
}

}  // namespace

std::map<std::string, int> AccessLevels(const std::vector<Security::AccessRight>& rights)
{
    std::map<std::string, int> levels;
    for (const auto& right : rights)
    {
        const std::string resource = right.has_resourceuuid() ? right.resourceuuid().uuid() : std::string();
        // A new map entry starts at 0, so the first right needs no special case. READ, WRITE and
        // USE on one resource give 1, 3 and 3: a later, lower right does not reduce the level.
        int& level = levels[resource];
        level = std::max(level, LevelOf(right.accesstype()));
    }
    return levels;
}

ProcedureCall CCompetenceRecord::LoadRoutine()
{
    return {"usp_competences_load", kLoadRowArguments};
}

ProcedureCall CCompetenceRecord::StoreRoutine()
{
    // The placeholders must keep the order in which StoreRow streams the values: id, uuid, name,
    // description, removed.
    return {"usp_competences_store", ":p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<char[1024]>,:p5<int>"};
}

ProcedureCall CCompetenceRecord::AccessRightsLoadRoutine()
{
    return {"usp_competence_access_rights_load", kIdArgument};
}

ProcedureCall CCompetenceRecord::AccessRightsClearRoutine()
{
    return {"usp_competence_access_rights_clear", kIdArgument};
}

ProcedureCall CCompetenceRecord::AccessRightsAddRoutine()
{
    return {"usp_competence_access_rights_add", ":p1<int>,:p2<raw[16]>,:p3<int>,:p4<int>,:p5<int>"};
}

std::shared_ptr<const google::protobuf::Message> CCompetenceRecord::GetObjectData() const
{
    auto message = std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationCompetenceData>();
    message->mutable_static_object_data()->set_name(name);
    message->mutable_static_object_data()->set_description(description);
    for (const auto& right : rights)
        *message->add_access_rights() = right;
    return message;
}

bool CCompetenceRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    {
        // Closed before the rights are read: one open result per connection.
        const auto stream = OpenRowLoad(work, LoadRoutine(), rowUuid);
        // Without a row the record is left as it was, its old rights included.
        if (stream->eof())
            return false;
        id = ReadInt32(*stream);
        uuid = ReadUuid(*stream);
        name = ReadText(*stream);
        description = ReadText(*stream);
        removed = ReadInt32(*stream) != 0;
    }
    // Drops the rights of an earlier load, since the loop below only appends.
    rights.clear();
    const auto stream = OpenById(work, AccessRightsLoadRoutine(), true);
    *stream << id;
    while (!stream->eof())
    {
        // The first column is not needed, but it has to be read to reach the resource behind it.
        ReadInt32(*stream);
        const std::string resource = BinaryToUuid(ReadText(*stream));
        // All three flags are read before any is used, as the stream hands out columns strictly in
        // order. A stored WRITE has all flags set and so comes back as three rights: READ, USE and
        // WRITE.
        const bool read = ReadInt32(*stream) != 0;
        const bool use = ReadInt32(*stream) != 0;
        const bool write = ReadInt32(*stream) != 0;
        if (read)
            rights.push_back(Right(resource, Security::READ));
        if (use)
            rights.push_back(Right(resource, Security::USE));
        if (write)
            rights.push_back(Right(resource, Security::WRITE));
    }
    return true;
}

void CCompetenceRecord::StoreRow(CTransactionWork& work)
{
    {
        const auto stream = OpenRowStore(work, StoreRoutine());
        *stream << id << uuid << name << description << removed;
        stream->close();
    }
    const std::map<std::string, int> levels = AccessLevels(rights);
    {
        // The old rows go first; otherwise a resource that is no longer in the list would keep its
        // access.
        const auto clear = OpenById(work, AccessRightsClearRoutine(), false);
        *clear << id;
        clear->close();
    }
    // With no rights left, clearing was all there was to do.
    if (levels.empty())
        return;
    const auto add = OpenRowStore(work, AccessRightsAddRoutine());
    // One stream serves all resources, taking a full set of five values per pass. Level 2, for
    // example, is written as the flags 1, 1, 0.
    for (const auto& [resource, level] : levels)
        *add << id << UuidToBinary(resource) << (level >= 1) << (level >= 2) << (level >= 3);
    add->close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
