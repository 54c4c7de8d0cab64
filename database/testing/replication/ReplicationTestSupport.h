#pragma once

// Builders of change rows, change entries and data messages for the tests of
// the replication cache, and a configuration engine resource over the
// in-process engine.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "DataDefinition/Replication/replicationstaticobject_automation.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_certificates.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_groupeval.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_policies.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_staff.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_staticgroups.pb.h"
#include "database/replication/StaticObjectChangeEntry.h"

namespace Brix::Common::Kernel
{
class IConfigEngineModuleResource;
}

namespace Brix::Testing::Replication
{

namespace Data = Brix::Common::DataDefinition::Replication;

/// The UUID whose last two bytes hold the number; 0 is the nil UUID.
boost::uuids::uuid Id(int number);
std::string IdText(int number);

/// A change row of object `number` with the type, transaction id and operation.
std::shared_ptr<Brix::Common::Replication::CReplicationStaticObjectChange> Change(int number,
                                                                                  std::int32_t type,
                                                                                  std::int64_t transactionId,
                                                                                  std::int32_t operation = 2);
/// The entry of that change with `data` (an empty message when null).
Brix::Database::Common::CStaticObjectChangeEntry Entry(
    int number, std::int32_t type, std::int64_t transactionId,
    std::shared_ptr<const google::protobuf::Message> data = {});
/// A removal of object `number`.
Brix::Database::Common::CStaticObjectChangeEntry Removal(int number, std::int32_t type,
                                                         std::int64_t transactionId);

/// Data messages; a parent 0 leaves `parent_group` out.
std::shared_ptr<Data::ReplicationStaticGroupData> StaticGroup(int parent);
std::shared_ptr<Data::ReplicationDynamicGroupData> DynamicGroup(int parent);
std::shared_ptr<Data::ReplicationComputerData> Computer(int parent);
std::shared_ptr<Data::ReplicationClientTriggerData> Trigger(int target, int task);
std::shared_ptr<Data::ReplicationPolicyRelationData> PolicyRelation(int target,
                                                                    std::initializer_list<int> policies);
std::shared_ptr<Data::ReplicationStaffUserRelationData> StaffUserRelation(int target, int staffUser);
std::shared_ptr<Data::ReplicationPolicyData> Policy(const std::string& data);
std::shared_ptr<Data::ReplicationCACertificateData> CaCertificate(const std::string& privateKey,
                                                                  const std::string& der);

/// The lines logged under the replication (and database) scopes since the
/// object was made.
class CReplicationLog
{
public:
    CReplicationLog();
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    int Count(const std::string& text) const;
};

/// A configuration engine resource over the in-process engine.
std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource> ConfigEngine();

}  // namespace Brix::Testing::Replication
