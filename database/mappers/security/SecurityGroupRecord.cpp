/*
 * Loads and stores a security group as a single table row and builds its replication message. Both
 * routines work by position, so the placeholder list, the reads in LoadRow and the writes in
 * StoreRow follow one common column order and have to change together with the database routines.
 */
#include "database/mappers/security/SecurityGroupRecord.h"

#include "DataDefinition/Replication/replicationstaticobject_security.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{
// Bound by position in StoreRow: :p3 to :p7 take name, description, email, phone and SID, :p8 to
// :p12 the flags and numbers from native to the two-factor type, and :p13 the home group.
constexpr const char* kStoreArguments =
    ":p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<char[1024]>,:p5<char[1024]>,:p6<char[1024]>,:p7<char[1024]>,"
    ":p8<int>,:p9<int>,:p10<int>,:p11<int>,:p12<int>,:p13<raw[16]>,:p14<int>";
}  // namespace

ProcedureCall CSecurityGroupRecord::LoadRoutine()
{
    return {"usp_security_groups_load", kLoadRowArguments};
}

ProcedureCall CSecurityGroupRecord::StoreRoutine()
{
    return {"usp_security_groups_store", kStoreArguments};
}

std::shared_ptr<const google::protobuf::Message> CSecurityGroupRecord::GetObjectData() const
{
    auto message =
        std::make_shared<Brix::Common::DataDefinition::Replication::ReplicationSecurityGroupData>();
    message->mutable_static_object_data()->set_name(name);
    message->mutable_static_object_data()->set_description(description);
    auto& data = *message->mutable_group_data();
    data.set_domainsecuritygroupsid(sid);
    data.set_mailcontact(email);
    data.set_phonecontact(phone);
    data.set_autologouttimeminutes(autoLogoutTimeInMinutes);
    // The message states the opposite of the record's flag: a disabled group is sent as false.
    data.set_accoutenabled(!disabled);
    message->set_is_native(native ? 1 : 0);
    return message;
}

bool CSecurityGroupRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const auto stream = OpenRowLoad(work, LoadRoutine(), rowUuid);
    // No row for the uuid: the answer is false and no field has been touched.
    if (stream->eof())
        return false;
    // Each read takes the next column, so swapping two lines of the same type would mix up fields,
    // such as email and phone, without an error.
    id = ReadInt32(*stream);
    uuid = ReadUuid(*stream);
    name = ReadText(*stream);
    description = ReadText(*stream);
    email = ReadText(*stream);
    phone = ReadText(*stream);
    sid = ReadText(*stream);
    native = ReadInt32(*stream) != 0;
    autoLogoutTimeInMinutes = ReadInt32(*stream);
    disabled = ReadInt32(*stream) != 0;
    twoFactorAuthEnabled = ReadInt32(*stream) != 0;
    // The enum is kept in the row as its plain number, so renumbering its values would change the
    // meaning of stored rows.
    twoFactorAuthType =
        static_cast<Brix::Common::DataDefinition::Security::TwoFactorAuthType>(ReadInt32(*stream));
    homeGroupUuid = ReadUuid(*stream);
    removed = ReadInt32(*stream) != 0;
    return true;
}

void CSecurityGroupRecord::StoreRow(CTransactionWork& work)
{
    // All fields are written on each store, so a record that is to be changed should be loaded in
    // full first.
    const auto stream = OpenRowStore(work, StoreRoutine());
    *stream << id << uuid << name << description << email << phone << sid << native << autoLogoutTimeInMinutes
            << disabled << twoFactorAuthEnabled << static_cast<int>(twoFactorAuthType) << homeGroupUuid
            << removed;
    stream->close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
