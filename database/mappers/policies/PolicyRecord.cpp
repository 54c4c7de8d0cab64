/*
 * Moves policies between CPolicyRecord and the database, keeping the data plain in memory and
 * zlib-compressed in the row. StoreRow compresses a copy, checks its size and sends the serialized
 * message; LoadRow parses that message, inflates it and clears the compression marks, so a loaded
 * record can be stored again by the same path. Both directions share the bound
 * kMaxStoredPolicySize. Two free queries list the policy uuids and look up products without
 * loading the policy data.
 */
#include "database/mappers/policies/PolicyRecord.h"

#include <zlib.h>

#include <fmt/format.h>
#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <memory>
#include <stdexcept>

#include "DataDefinition/Replication/replicationstaticobject_policies.pb.h"
#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/cleanup/ConditionFromText.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/ProcedureCall.h"
#include "database/mappers/RecordRows.h"
#include "database/queryobjects/SelectStatement.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using PolicyData = CPolicyRecord::PolicyData;

/// Long values are read in pieces of this size.
constexpr int kLoadPieceSize = 32768;

const ProcedureCall kLoad{"usp_policies_policy_load", ":policy_uuid<raw[16]>"};
// The parameters are bound by position, so this order and the order of the values streamed in
// StoreRow must change together.
const ProcedureCall kStore{
    "usp_policies_policy_store",
    ":id<int>,:uuid<raw[16]>,:name<char[1024]>,:description<char[1024]>,:product<char[255]>,"
    ":removed<int>,:data<raw_long>,:is_locked<int>,:envelope_for<int>"};
const ProcedureCall kAllUuids{"usp_policies_policy_get_all_uuids", ""};

[[noreturn]] void ThrowDamaged(const boost::uuids::uuid& uuid)
{
    throw std::runtime_error(
        fmt::format("CPolicyRecord: stored policy data of {} is damaged", boost::uuids::to_string(uuid)));
}

/// The stored message back in its in-memory form. A stored row comes from
/// outside this process's control, so the declared size is checked before
/// anything is allocated and the inflated length must match it.
PolicyData ReadStoredPolicyData(const std::string& bytes, const boost::uuids::uuid& uuid)
{
    PolicyData stored;
    if (!stored.ParseFromString(bytes))
        ThrowDamaged(uuid);
    if (stored.compressed())
    {
        const std::int64_t declared = stored.uncompressed_data_size();
        // The size is tested before the allocation below: a negative value would turn into a huge
        // size_t, and a large one would reserve memory on the word of the row alone.
        if (declared < 0 || declared > CPolicyRecord::kMaxStoredPolicySize)
            ThrowDamaged(uuid);
        std::string data(static_cast<std::size_t>(declared), '\0');
        // On input this is the room in the buffer, on return the number of bytes actually written.
        uLongf size = static_cast<uLongf>(declared);
        // Gives uncompress a real byte to point at when the policy data is empty; the capacity
        // passed is still 0.
        Bytef empty = 0;
        const int result = uncompress(declared == 0 ? &empty : reinterpret_cast<Bytef*>(data.data()), &size,
                                      reinterpret_cast<const Bytef*>(stored.data().data()),
                                      static_cast<uLong>(stored.data().size()));
        // Both tests are needed. With 100 declared, data inflating to 120 bytes fails with a zlib
        // error, but data inflating to 80 returns Z_OK and shows only in the size.
        if (result != Z_OK || size != static_cast<uLongf>(declared))
            ThrowDamaged(uuid);
        stored.set_data(std::move(data));
    }
    // The marks must go along with the compressed bytes. If compressed stayed true,
    // CompressPolicyData would return the plain data untouched and the next store would write it
    // under a false mark.
    stored.set_compressed(false);
    stored.set_uncompressed_data_size(0);
    return stored;
}

}  // namespace

CPolicyRecord::CPolicyRecord(std::int32_t kind) : CDatabaseRecord(kObjectType), m_kind(kind) {}

CPolicyRecord::CPolicyRecord(const std::string& name, const std::string& description,
                             const PolicyData& policyData, std::int32_t kind)
    : CPolicyRecord(kind)
{
    // Only kind 1 reaches a stored column; kinds 0 and -1 both leave the policy unlocked and
    // differ only in GetKind.
    isLocked = kind == 1;
    SetContent(name, description, policyData);
}

// Replaces the content only; id, uuid, the lock and envelopeFor keep their values, which lets
// ModifyPolicy use it on a loaded record.
void CPolicyRecord::SetContent(const std::string& newName, const std::string& newDescription,
                               const PolicyData& newPolicyData)
{
    name = newName;
    description = newDescription;
    policyData = newPolicyData;
}

void CPolicyRecord::ToMessages(
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification& identification,
    Brix::Common::DataDefinition::StaticObject::StaticObjectData& objectData, PolicyData& data) const
{
    WriteUuidTo(identification);
    objectData.set_name(name);
    objectData.set_description(description);
    data = policyData;
}

std::shared_ptr<const google::protobuf::Message> CPolicyRecord::GetObjectData() const
{
    auto data = std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationPolicyData>();
    data->mutable_static_object_data()->set_name(name);
    data->mutable_static_object_data()->set_description(description);
    data->mutable_policy_data()->set_product(policyData.product());
    data->mutable_policy_data()->set_data(policyData.data());
    return data;
}

bool CPolicyRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const std::string sql = kLoad.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kLoadPieceSize);
    stream << rowUuid;
    // No row for this uuid: the record is left as it was and the caller learns it from the false
    // result.
    if (stream.eof())
        return false;
    // The columns come in the order of the procedure's result and each read moves to the next one,
    // so even the unused product has to be read.
    const std::int32_t rowId = ReadInt32(stream);
    const boost::uuids::uuid storedUuid = ReadUuid(stream);
    std::string rowName = ReadText(stream);
    std::string rowDescription = ReadText(stream);
    ReadText(stream);  // the product comes from the stored message
    const bool rowRemoved = ReadInt32(stream) != 0;
    const std::int32_t locked = ReadInt32(stream);
    const std::int32_t envelope = ReadInt32(stream);
    // Nothing of the record changes before the stored data proved readable.
    PolicyData data = ReadStoredPolicyData(ReadText(stream), storedUuid);
    id = rowId;
    uuid = storedUuid;
    name = std::move(rowName);
    description = std::move(rowDescription);
    removed = rowRemoved;
    policyData = std::move(data);
    isLocked = locked != 0;
    envelopeFor = envelope;
    return true;
}

void CPolicyRecord::StoreRow(CTransactionWork& work)
{
    // Clears the record itself, not just the stored copy, so GetObjectData called after this store
    // gives an empty product and data too.
    if (removed)
    {
        policyData.set_data(std::string());
        policyData.set_product(std::string());
    }
    // The record keeps its plain data because the compression works on a copy. Empty data is
    // compressed as well and stored with an uncompressed size of 0, which the load accepts.
    const PolicyData stored = CompressPolicyData(policyData);
    CheckPolicyDataSize(stored);
    const std::string bytes = stored.SerializeAsString();
    const std::string sql = kStore.Sql(work.GetDatabaseType());
    // The buffer holds the whole serialized message, with a floor of 16: 5 bytes give 16, 5000
    // give 5000. The cast to int fits because the size check above has already capped the length
    // at 31457280.
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), false,
                                 std::max<int>(16, static_cast<int>(bytes.size())));
    stream << id << uuid << name << description << stored.product() << (removed ? 1 : 0) << bytes
           << (isLocked ? 1 : 0) << envelopeFor;
    stream.close();
}

PolicyData CompressPolicyData(const PolicyData& source)
{
    PolicyData result = source;
    if (result.compressed())
        return result;
    // Refers to the source, not to result, so its length is still valid after result has been
    // given the compressed bytes.
    const std::string& data = source.data();
    // The worst-case output length; compress2 replaces it with the real one, and the string is cut
    // to that below.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string compressed(size, '\0');
    const int code = compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                               reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                               Z_DEFAULT_COMPRESSION);
    if (code != Z_OK)
        throw std::runtime_error(
            fmt::format("CompressPolicyData: zlib compress2 failed with error {}", code));
    compressed.resize(size);
    result.set_uncompressed_data_size(static_cast<std::int32_t>(data.size()));
    result.set_data(std::move(compressed));
    result.set_compressed(true);
    return result;
}

void CheckPolicyDataSize(const PolicyData& stored)
{
    // The load refuses an uncompressed size over the same bound, so data that
    // compresses well below it is refused here rather than stored unreadable.
    if (static_cast<std::int64_t>(stored.ByteSizeLong()) > CPolicyRecord::kMaxStoredPolicySize ||
        static_cast<std::int64_t>(stored.uncompressed_data_size()) > CPolicyRecord::kMaxStoredPolicySize)
        throw Brix::Common::Module::CLocalizedException(
            fmt::format("The policy is too large to store, max size is {} bytes",
                        CPolicyRecord::kMaxStoredPolicySize),
            CPolicyRecord::kPolicyTooLarge);
}

// Replaces whatever the caller's list held. The uuids arrive as raw bytes and are turned into text
// here.
void GetAllPolicyUuids(CTransactionWork& work, std::vector<std::string>& uuids)
{
    uuids.clear();
    const std::string sql = kAllUuids.Sql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kLoadPieceSize);
    while (!stream.eof())
        uuids.push_back(BinaryToUuid(ReadText(stream)));
}

// One statement is opened and run again for each uuid, so the products follow the list: for A, B,
// A the product of A appears twice. Text that is no uuid makes the boost parser throw before the
// not-found check is reached.
std::vector<std::string> GetPolicyProducts(CTransactionWork& work, const std::vector<std::string>& uuids)
{
    std::vector<std::string> products;
    if (uuids.empty())
        return products;
    products.reserve(uuids.size());
    using Select = QueryObjects::CSelectStatement<COtlNocommitLobStream, std::string>;
    Select select;
    select.SetTable("tbl_policies", "T");
    select.SetCondition(Cleanup::MakeConditionFromText("T.policy_uuid=:p1<raw[16]>"));
    select.AddSelectToFunc<std::string>("T.policy_product",
                                        [](std::string* row, const std::string& value) { *row = value; });
    // ReadRow delivers its rows into products through this creator, so the vector has to exist as
    // long as the statement is read.
    select.SetRowCreator(QueryObjects::BasicVectorCreator<std::string>::Make(products));
    const std::string sql = select.GetSql(work.GetDatabaseType());
    COtlNocommitLobStream stream(1, sql.c_str(), work.GetConnection(), true, kLoadPieceSize);
    for (const std::string& text : uuids)
    {
        stream << boost::uuids::string_generator()(text);
        // Binding the uuid runs the query, so an immediate end means no such policy; the products
        // gathered so far are dropped with the exception.
        if (stream.eof())
            throw std::runtime_error("Not all policies were found: " + text);
        select.ReadRow(stream);
    }
    return products;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
