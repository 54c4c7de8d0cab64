/*
 * Moves one console user between its database row and its in-memory record, and turns that record
 * into the message for replication. Both directions go through stored procedures and work by
 * position: StoreRow must write in the order of the argument list, LoadRow must read in the order
 * the load procedure returns its columns. The helpers convert flags, times and the serialized user
 * state, whose bytes are parsed only when the message is built. The two-factor state is scrambled
 * on its way to the column and unscrambled on its way back.
 */
#include "database/mappers/security/SecurityUserRecord.h"

#include <stdexcept>

#include "DataDefinition/Replication/replicationstaticobject_security.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/security/StoredSecret.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

namespace Replication = Brix::Common::DataDefinition::Replication;
namespace Security = Brix::Common::DataDefinition::Security;

// Slots are filled by position: StoreRow's 23 values must keep this order and these types. For
// example, :p8 takes the password change time, :p19 the removed flag, and :p20 to :p23 the hash,
// the salt, the user state and the scrambled two-factor state.
constexpr const char* kStoreArguments =
    ":p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<char[1024]>,:p5<char[1024]>,:p6<char[1024]>,:p7<char[1024]>,"
    ":p8<timestamp>,:p9<int>,:p10<int>,:p11<int>,:p12<int>,:p13<int>,:p14<int>,:p15<int>,:p16<int>,"
    ":p17<char[1024]>,:p18<raw[16]>,:p19<int>,:p20<raw>,:p21<raw>,:p22<raw>,:p23<raw>";

bool ReadFlag(COtlNocommitLobStream& stream)
{
    return ReadInt32(stream) != 0;
}

// The stored time, read into a date-time that starts at 1900-01-01 00:00:00,
// which a NULL column leaves as it is.
void ReadTime(COtlNocommitLobStream& stream, Brix::Common::DataDefinition::Common::UTCTime& time)
{
    otl_datetime value(1900, 1, 1, 0, 0, 0);
    stream >> value;
    // Set again after the read, so the result for NULL does not hang on what the extraction left
    // in value.
    if (stream.is_null())
        value = otl_datetime(1900, 1, 1, 0, 0, 0);
    time.set_year(value.year);
    time.set_month(value.month);
    time.set_day(value.day);
    time.set_hour(value.hour);
    time.set_minute(value.minute);
    time.set_second(value.second);
}

// A time without a date, as a new record holds, is no date-time the engines
// take: it is written as NULL.
void WriteTime(COtlNocommitLobStream& stream, const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    // One zero part is enough: 2026-00-15 is written as NULL too. Such a time comes back as
    // 1900-01-01 00:00:00, not as zeros.
    if (time.year() == 0 || time.month() == 0 || time.day() == 0)
        stream << otl_null();
    else
        stream << otl_datetime(time.year(), time.month(), time.day(), time.hour(), time.minute(),
                               time.second());
}

Security::ConsoleUserState ParseUserState(const std::string& bytes)
{
    Security::ConsoleUserState state;
    if (bytes.empty())
    {
        // Sets the field although the text is empty, so has_locale() is true; a default state
        // would leave it absent.
        state.set_locale("");
        return state;
    }
    // Reached from GetObjectData, not from LoadRow, which keeps the bytes unparsed: a row with a
    // broken state still loads and stores.
    if (!state.ParseFromString(bytes))
        throw std::runtime_error("LoadUser: User state deserialization failed");
    return state;
}

}  // namespace

CSecurityUserRecord::CSecurityUserRecord() : CDatabaseRecord(kObjectType)
{
    // Explicit zeros mark the fields as present and make WriteTime store NULL until a date is set.
    passwordChangeTime.set_year(0);
    passwordChangeTime.set_month(0);
    passwordChangeTime.set_day(0);
    passwordChangeTime.set_hour(0);
    passwordChangeTime.set_minute(0);
    passwordChangeTime.set_second(0);
}

ProcedureCall CSecurityUserRecord::LoadRoutine()
{
    return {"usp_security_users_load", kLoadRowArguments};
}

ProcedureCall CSecurityUserRecord::StoreRoutine()
{
    return {"usp_security_users_store", kStoreArguments};
}

std::shared_ptr<const google::protobuf::Message> CSecurityUserRecord::GetObjectData() const
{
    auto message = std::make_shared<Replication::ReplicationSecurityUserData>();
    message->mutable_static_object_data()->set_name(login);
    message->mutable_static_object_data()->set_description(description);
    auto& data = *message->mutable_user_data();
    data.set_fullusername(fullName);
    data.set_mailcontact(email);
    data.set_phonecontact(phone);
    data.set_autologouttimeminutes(autoLogoutTimeInMinutes);
    data.set_havetochangepassword(changePasswordOnNextLogon);
    data.set_passwordexpirationintervaldays(passwordExpirationIntervalInDays);
    // Stored as disabled but sent as enabled, hence the negation.
    data.set_accoutenabled(!disabled);
    *message->mutable_user_state()->mutable_passwordlastchangedtime() = passwordChangeTime;
    message->set_password_hash(passwordHash);
    message->set_password_salt(passwordSalt);
    message->set_is_native(native ? 1 : 0);
    *message->mutable_console_user_state() = ParseUserState(userState);
    return message;
}

bool CSecurityUserRecord::LoadRow(CTransactionWork& work, const boost::uuids::uuid& rowUuid)
{
    const auto stream = OpenRowLoad(work, LoadRoutine(), rowUuid);
    if (stream->eof())
        return false;
    // Nothing is assigned before the end-of-stream check, so a missing row leaves the record
    // untouched. From here each read consumes the next column and must not be reordered or
    // skipped.
    id = ReadInt32(*stream);
    uuid = ReadUuid(*stream);
    login = ReadText(*stream);
    description = ReadText(*stream);
    fullName = ReadText(*stream);
    email = ReadText(*stream);
    phone = ReadText(*stream);
    ReadTime(*stream, passwordChangeTime);
    native = ReadFlag(*stream);
    autoLogoutTimeInMinutes = ReadInt32(*stream);
    changePasswordOnNextLogon = ReadFlag(*stream);
    passwordExpirationIntervalInDays = ReadInt32(*stream);
    disabled = ReadFlag(*stream);
    twoFactorAuthEnabled = ReadFlag(*stream);
    twoFactorAuthType = static_cast<Security::TwoFactorAuthType>(ReadInt32(*stream));
    twoFactorAuthIsLocked = ReadFlag(*stream);
    twoFactorAuthAppLink = ReadText(*stream);
    homeGroupUuid = ReadUuid(*stream);
    removed = ReadFlag(*stream);
    passwordHash = ReadText(*stream);
    passwordSalt = ReadText(*stream);
    userState = ReadText(*stream);
    // The two-factor registration holds a shared secret for some kinds: the
    // column keeps it scrambled, the record the plain text.
    twoFactorAuthState = ScrambleText(ReadText(*stream));
    return true;
}

void CSecurityUserRecord::StoreRow(CTransactionWork& work)
{
    const auto stream = OpenRowStore(work, StoreRoutine());
    *stream << id << uuid << login << description << fullName << email << phone;
    WriteTime(*stream, passwordChangeTime);
    *stream << native << autoLogoutTimeInMinutes << changePasswordOnNextLogon
            << passwordExpirationIntervalInDays << disabled << twoFactorAuthEnabled
            << static_cast<int>(twoFactorAuthType) << twoFactorAuthIsLocked << twoFactorAuthAppLink
            << homeGroupUuid << removed << passwordHash << passwordSalt << userState
            << ScrambleText(twoFactorAuthState);
    stream->close();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
