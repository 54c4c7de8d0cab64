/*
 * Turns small test numbers into the objects the replication tests work with: UUIDs, change rows,
 * change entries and protobuf data messages. Id is the base of it all, since rows, parents,
 * targets and policies name an object through the same number and so refer to each other. Entry
 * and Removal pair a row from Change with a message, which a test usually gets from one of the
 * message builders. The log helper has no state of its own and works on the shared database log.
 */
#include "database/testing/replication/ReplicationTestSupport.h"

#include <google/protobuf/empty.pb.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/pool/tests/DatabaseTestSupport.h"
#include "kernel/confeng/CEModuleManager.h"
#include "kernel/confeng/ConfigEngineModuleResource.h"
#include "kernel/modhost/ModuleManager.h"
#include "kernel/modhost/NativeModule.h"
#include "kernel/modhost/standin/StandInConfigEngine.h"

namespace Brix::Testing::Replication
{

using Brix::Common::Replication::CReplicationStaticObjectChange;
using Brix::Database::Common::CStaticObjectChangeEntry;

// The number goes into the last two bytes, high byte first, so UUIDs sort in the order of their
// numbers. 258 gives bytes 1 and 2 and a text ending in 0102. Only 16 bits are kept: 65536 would
// come out as the nil UUID again, so test numbers must stay between 0 and 65535.
boost::uuids::uuid Id(int number)
{
    boost::uuids::uuid id{};
    id.data[14] = static_cast<std::uint8_t>(number >> 8);
    id.data[15] = static_cast<std::uint8_t>(number);
    return id;
}

std::string IdText(int number)
{
    return boost::uuids::to_string(Id(number));
}

// One transaction id fills three fields: the transaction, the object version and the issuer. A
// change with a higher transaction id is therefore also a newer version of the object. The
// creating transaction and both times are fixed, so rows differ only in what the caller passes.
std::shared_ptr<CReplicationStaticObjectChange> Change(int number, std::int32_t type,
                                                       std::int64_t transactionId, std::int32_t operation)
{
    auto change = std::make_shared<CReplicationStaticObjectChange>();
    change->object_uuid = Id(number);
    change->transaction_id = static_cast<std::uint64_t>(transactionId);
    change->object_version = transactionId;
    change->created_transaction_id = 1;
    change->issuer_transaction_id = transactionId;
    change->transaction_timestamp = boost::posix_time::time_from_string("2026-01-02 03:04:05");
    change->created_timestamp = boost::posix_time::time_from_string("2026-01-01 00:00:00");
    change->object_type = type;
    change->operation = operation;
    return change;
}

CStaticObjectChangeEntry Entry(int number, std::int32_t type, std::int64_t transactionId,
                               std::shared_ptr<const google::protobuf::Message> data)
{
    // An entry made here carries a message in any case, so code under test can read the data
    // without a null check of its own.
    if (!data)
        data = std::make_shared<google::protobuf::Empty>();
    return {Change(number, type, transactionId), std::move(data), false};
}

// Operation 3 in the row and the true flag in the entry both mark the removal, and they have to
// agree. The message stays empty.
CStaticObjectChangeEntry Removal(int number, std::int32_t type, std::int64_t transactionId)
{
    return {Change(number, type, transactionId, 3), std::make_shared<google::protobuf::Empty>(), true};
}

namespace
{
template <class Message>
void SetParent(Message& message, int parent)
{
    // Calling mutable_parent_group() alone would already make the field present, so the call has
    // to stay behind the check for 0.
    if (parent != 0)
        message.mutable_parent_group()->set_uuid(IdText(parent));
}
}  // namespace

std::shared_ptr<Data::ReplicationStaticGroupData> StaticGroup(int parent)
{
    auto data = std::make_shared<Data::ReplicationStaticGroupData>();
    SetParent(*data, parent);
    return data;
}

std::shared_ptr<Data::ReplicationDynamicGroupData> DynamicGroup(int parent)
{
    auto data = std::make_shared<Data::ReplicationDynamicGroupData>();
    SetParent(*data, parent);
    return data;
}

std::shared_ptr<Data::ReplicationComputerData> Computer(int parent)
{
    auto data = std::make_shared<Data::ReplicationComputerData>();
    SetParent(*data, parent);
    return data;
}

std::shared_ptr<Data::ReplicationClientTriggerData> Trigger(int target, int task)
{
    auto data = std::make_shared<Data::ReplicationClientTriggerData>();
    // Unlike a parent, a target or task of 0 is not left out: it is written as the text of the nil
    // UUID.
    data->mutable_trigger_relation()->mutable_targetuuid()->set_uuid(IdText(target));
    data->mutable_trigger_relation()->mutable_taskuuid()->set_uuid(IdText(task));
    return data;
}

std::shared_ptr<Data::ReplicationPolicyRelationData> PolicyRelation(int target,
                                                                    std::initializer_list<int> policies)
{
    auto data = std::make_shared<Data::ReplicationPolicyRelationData>();
    data->mutable_target_uuid()->set_uuid(IdText(target));
    // The policies keep the order of the list. An empty list gives a relation that has a target
    // but no policies.
    for (const int policy : policies)
        data->add_policies()->mutable_policy_uuid()->set_uuid(IdText(policy));
    return data;
}

std::shared_ptr<Data::ReplicationStaffUserRelationData> StaffUserRelation(int target, int staffUser)
{
    auto data = std::make_shared<Data::ReplicationStaffUserRelationData>();
    data->mutable_target_uuid()->set_uuid(IdText(target));
    data->mutable_staff_user_uuid()->set_uuid(IdText(staffUser));
    return data;
}

std::shared_ptr<Data::ReplicationPolicyData> Policy(const std::string& text)
{
    auto data = std::make_shared<Data::ReplicationPolicyData>();
    data->mutable_policy_data()->set_data(text);
    data->mutable_policy_data()->set_product("product");
    return data;
}

std::shared_ptr<Data::ReplicationCACertificateData> CaCertificate(const std::string& privateKey,
                                                                  const std::string& der)
{
    auto data = std::make_shared<Data::ReplicationCACertificateData>();
    // These two calls are made only for their side effect: they mark the submessages as present
    // while their fields keep the default values.
    data->mutable_static_object_data();
    data->mutable_certificate_validity();
    data->set_certificate_private_key_blob(privateKey);
    data->set_certificate_der_blob(der);
    return data;
}

CReplicationLog::CReplicationLog()
{
    // The log is shared, so making a second object also drops the lines the first one would have
    // counted.
    DatabaseLog()->Clear();
}

int CReplicationLog::Count(const std::string& text) const
{
    int count = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one. An empty text
    // matches every line.
    for (const auto& line : DatabaseLog()->Lines())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource> ConfigEngine()
{
    namespace ModuleHost = Brix::Kernel::ModuleHost;
    auto manager = std::make_shared<ModuleHost::CModuleManager>();
    manager->SetModule(ModuleHost::kModuleConfigEngine,
                       ModuleHost::MakeModuleHandle(&ModuleHost::StandIn::ConfigEngineEntry));
    return std::make_shared<Brix::Kernel::Common::CConfigEngineModuleResource>(
        std::make_shared<Brix::Kernel::Common::CCEModuleManager>(manager), "Server", nullptr);
}

}  // namespace Brix::Testing::Replication
