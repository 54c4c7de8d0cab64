#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Computer/computerdata_proto.pb.h"
#include "DataDefinition/Computer/computerrelations_proto.pb.h"
#include "DataDefinition/Computer/createcomputercollisionshandling_proto.pb.h"
#include "DataDefinition/Group/exportedstaticgroup_proto.pb.h"
#include "DataDefinition/Group/staticgrouprelations_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectdata_proto.pb.h"
#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/mappers/types/Mapper.h"
#include "messages/catalogue/StaticGroups.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Common::Database
{

/// The store of static groups and of the computers in them (mapper type 0).
/// Every group and computer lives in the server's access hierarchy; a write
/// changes it in one exclusive modification and persists the changed records
/// in one transaction, on behalf of the acting user (his uuid text), whose
/// rights it checks, and writes its audit entries to the given log. Uuid
/// texts it produces are the 36-character lower-case form. Failures are
/// exceptions. The same object also implements
/// IInitialStaticGroupTokenMapper.
class IStaticGroupsManagementMapper : public IMapper
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;
    using Uuid = Brix::Common::DataDefinition::Common::Uuid;
    using StaticObjectData = Brix::Common::DataDefinition::StaticObject::StaticObjectData;
    using StaticObjectIdentification = Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;
    using StaticGroupRelations = Brix::Common::DataDefinition::Group::StaticGroupRelations;
    using ExportedStaticGroupsChunk = Brix::Common::DataDefinition::Group::ExportedStaticGroupsChunk;
    using ComputerData = Brix::Common::DataDefinition::Computer::ComputerData;
    using ComputerRelations = Brix::Common::DataDefinition::Computer::ComputerRelations;
    using CollisionsHandling = Brix::Common::DataDefinition::Computer::CreateComputerCollisionsHandling;
    using CreatedComputers =
        std::vector<std::shared_ptr<Brix::Common::Message::StaticGroups::CCreatedComputer>>;
    /// Group names from a root down, one list per path.
    using GroupNamePaths = std::vector<std::vector<std::string>>;
    /// Computer uuid text → new name.
    using NewComputerNames = std::unordered_map<std::string, std::string>;

    /// A computer that discovery reported.
    struct FoundComputer
    {
        Uuid computerUuid;
        /// May be empty: no requested group.
        Uuid parentGroupUuid;
        /// A host name or an address.
        std::string name;
        std::string description;
        std::int32_t computerType = 0;
    };
    using FoundComputers = std::vector<FoundComputer>;
    /// Turns an address into the name to store.
    using NameResolver = std::function<std::string(const std::string&)>;
    /// Given the uuid texts of the known computers that look like the found
    /// one, fills the list with those it duplicates and answers whether they
    /// are to be replaced (true) or kept beside it (false).
    using DeduplicationCallback =
        std::function<bool(const std::set<std::string>&, std::vector<std::string>&)>;

    ~IStaticGroupsManagementMapper() override = default;

    /// Removes the groups that the paths lead to from `root`, when nothing
    /// the user can see is in them; `removed` receives their uuid texts.
    virtual void RemoveEmptyChildStaticGroupsByPath(IAuditLog* audit, const std::string& user,
                                                    const std::string& root, const GroupNamePaths& paths,
                                                    std::vector<std::string>& removed) = 0;
    /// Creates one computer per entry under the parent group, all of the
    /// given computer type; `created` receives the results.
    virtual void CreateComputersFromData(IAuditLog* audit, const std::string& user,
                                         const std::vector<StaticObjectData>& computers,
                                         const StaticObjectIdentification& parent,
                                         CollisionsHandling collisionsHandling, CreatedComputers& created,
                                         std::int32_t computerType) = 0;
    /// The same with computer type 0.
    virtual void CreateComputersFromData(IAuditLog* audit, const std::string& user,
                                         const std::vector<StaticObjectData>& computers,
                                         const StaticObjectIdentification& parent,
                                         CollisionsHandling collisionsHandling,
                                         CreatedComputers& created) = 0;
    /// Creates the found computers that the hierarchy does not know yet.
    virtual void CreateFoundComputer(IAuditLog* audit, const FoundComputers& computers,
                                     const NameResolver& resolver,
                                     const DeduplicationCallback& deduplication) = 0;
    virtual void CreateStaticGroup(IAuditLog* audit, const std::string& user, const StaticObjectData& data,
                                   const Uuid& parent, StaticObjectIdentification& identification,
                                   StaticObjectData& storedData, StaticGroupRelations& relations) = 0;
    /// One line per computer of the group (and its subgroups): "path\name",
    /// for the cloud followed by ";uuid", each ended by CR LF.
    virtual void ExportComputers(IAuditLog* audit, const std::string& user, const Uuid& group,
                                 bool includeSubgroups, std::string& text, bool forCloud) = 0;
    /// Empty when the computer is unknown.
    virtual std::string GetComputerName(const std::string& computer) = 0;
    virtual bool ComputerExists(const std::string& computer) = 0;
    /// `existing` receives the texts of `computers` that name a computer.
    virtual void ComputersExist(const std::set<std::string>& computers, std::set<std::string>& existing) = 0;
    virtual void GetComputer(const std::string& user, const Uuid& computer,
                             StaticObjectIdentification& identification, StaticObjectData& data,
                             ComputerData& computerData, ComputerRelations& relations) = 0;
    virtual void GetStaticGroup(const std::string& user, const Uuid& group,
                                StaticObjectIdentification& identification, StaticObjectData& data,
                                StaticGroupRelations& relations) = 0;
    /// Creates the groups of the chunk under their own uuids, parents first.
    virtual void ImportStaticGroups(IAuditLog* audit, const std::string& user,
                                    const ExportedStaticGroupsChunk& chunk) = 0;
    virtual void ModifyComputer(IAuditLog* audit, const std::string& user,
                                const StaticObjectIdentification& identification,
                                const StaticObjectData& data, bool allowNameDuplicates,
                                StaticObjectIdentification& stored) = 0;
    virtual void MuteComputer(IAuditLog* audit, const std::string& user,
                              const std::vector<StaticObjectIdentification>& computers, bool muted,
                              std::vector<StaticObjectIdentification>& stored) = 0;
    /// Renames the group and, when the data carries one, replaces its
    /// description.
    virtual void ModifyStaticGroup(IAuditLog* audit, const std::string& user,
                                   const StaticObjectIdentification& identification,
                                   const StaticObjectData& data, StaticObjectIdentification& stored) = 0;
    virtual void MoveStaticGroup(IAuditLog* audit, const std::string& user,
                                 const StaticObjectIdentification& identification, const Uuid& newParent,
                                 StaticObjectIdentification& stored) = 0;
    virtual void RemoveComputer(IAuditLog* audit, const std::string& user,
                                const std::vector<StaticObjectIdentification>& computers,
                                bool ignoreMissing) = 0;
    /// Removes the group with everything under it.
    virtual void RemoveStaticGroup(IAuditLog* audit, const std::string& user,
                                   const StaticObjectIdentification& identification) = 0;
    /// Gives computers new names in transactions of at most 250 computers;
    /// with `skipMissing` unknown computers are passed over.
    virtual void RenameComputers(IAuditLog* audit, const std::string& user, const NewComputerNames& names,
                                 bool skipMissing) = 0;
    /// The uuid text of the static group that holds the computer; empty
    /// when the computer is unknown.
    virtual std::string GetComputerParentGroup(const std::string& computer) = 0;
    /// Group uuid text → its path ("name\name\..."; "\" for an unknown group).
    virtual void GetStaticGroupPaths(const std::vector<std::string>& groups,
                                     std::map<std::string, std::string>& paths) = 0;
    /// The most computers the hierarchy takes (1000000 until set).
    virtual void SetMaxComputers(std::int32_t limit) = 0;
    /// The operations of IInitialStaticGroupTokenMapper, which the mapper
    /// also implements.
    virtual void GetStaticGroupToken(const std::string& groupUuid, std::string& token) = 0;
    virtual bool ExtractStaticGroupToken(const std::string& token, std::string& groupUuid) = 0;
};

}  // namespace Brix::Common::Database
