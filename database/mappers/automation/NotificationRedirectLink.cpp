/*
 * Loads, stores, finds and removes the rows that lead from an opaque key to a stored notification
 * object. Each operation opens its stream through Open inside the caller's work and leaves the
 * commit to that caller. Uuids travel as binary values and are turned back into text on reading.
 * Creation times pass through UTCTime in both directions, which keeps whole seconds only.
 */
#include "database/mappers/automation/NotificationRedirectLink.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <stdexcept>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/RecordRows.h"
#include "database/mappers/automation/AutomationCalls.h"
#include "database/mappers/automation/RecordColumns.h"
#include "database/mappers/certificates/CertificateDates.h"
#include "database/reportprefilter/OtlDateTimeToUtcTime.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using UTCTime = Brix::Common::DataDefinition::Common::UTCTime;

/// Links carry no long value on their key-only calls.
constexpr int kKeyOnlyLongSize = 16;

// Picks the statement text for the work's database type. In this file lobMode is true for calls
// that read rows and false for those that write.
COtlNocommitLobStream Open(CTransactionWork& work, const ProcedureCall& call, bool lobMode, int longSize)
{
    const std::string sql = call.Sql(work.GetDatabaseType());
    return COtlNocommitLobStream(1, sql.c_str(), work.GetConnection(), lobMode, longSize);
}

NotificationRedirectLink::Uuid KeyOf(const std::string& bytes)
{
    NotificationRedirectLink::Uuid key;
    key.set_uuid(BinaryToUuid(bytes));
    return key;
}

// Fractions are dropped, not rounded: 12:30:45.9 becomes 12:30:45. The time must have calendar
// fields, which Store ensures by refusing special values first.
UTCTime ToUtcTime(const boost::posix_time::ptime& time)
{
    const boost::gregorian::date date = time.date();
    const boost::posix_time::time_duration day = time.time_of_day();
    UTCTime utc;
    utc.set_year(date.year());
    utc.set_month(date.month());
    utc.set_day(date.day());
    utc.set_hour(static_cast<std::int32_t>(day.hours()));
    utc.set_minute(static_cast<std::int32_t>(day.minutes()));
    utc.set_second(static_cast<std::int32_t>(day.seconds()));
    return utc;
}

// The reverse of ToUtcTime. The date constructor checks the fields, so a month of 13 throws
// instead of rolling over into the next year.
boost::posix_time::ptime FromUtcTime(const UTCTime& utc)
{
    const boost::gregorian::date date(static_cast<unsigned short>(utc.year()),
                                      static_cast<unsigned short>(utc.month()),
                                      static_cast<unsigned short>(utc.day()));
    return boost::posix_time::ptime(date, boost::posix_time::hours(utc.hour()) +
                                              boost::posix_time::minutes(utc.minute()) +
                                              boost::posix_time::seconds(utc.second()));
}

}  // namespace

bool NotificationRedirectLink::Load(CTransactionWork& work, const Uuid& key)
{
    COtlNocommitLobStream stream =
        Open(work, AutomationCalls::kNotificationRedirectLinksGet, true, kKeyOnlyLongSize);
    stream << UuidToBinary(key.uuid());
    bool found = false;
    while (!stream.eof())
    {
        // Columns have to be read in the order the call returns them: key, creation time, static
        // object, data. The key is taken from the row, not from the argument.
        objectKey.CopyFrom(KeyOf(ReadText(stream)));
        otl_datetime created;
        stream >> created;
        UTCTime utc;
        OtlDateTimeToUtcTime(created, utc);
        creationTime = FromUtcTime(utc);
        staticObjectUuid = BinaryToUuid(ReadText(stream));
        notificationObjectData = ReadText(stream);
        found = true;
    }
    return found;
}

void NotificationRedirectLink::Store(CTransactionWork& work) const
{
    if (creationTime.is_special())
        throw std::runtime_error(
            "NotificationRedirectLink: Store: The creation time of the link is not a point in time.");
    COtlNocommitLobStream stream = Open(work, AutomationCalls::kNotificationRedirectLinksStore, false,
                                        StoreLongSize({notificationObjectData.size()}));
    // The bind order differs from the column order in Load: here the data comes before the static
    // object uuid. Both are strings, so swapping them would still compile.
    stream << UuidToBinary(objectKey.uuid()) << UtcTimeToOtlDateTime(ToUtcTime(creationTime))
           << notificationObjectData << UuidToBinary(staticObjectUuid);
    stream.close();
}

void NotificationRedirectLinksRemove(CTransactionWork& work, const NotificationRedirectLink::Uuid& key)
{
    COtlNocommitLobStream stream =
        Open(work, AutomationCalls::kNotificationRedirectLinksRemove, false, kKeyOnlyLongSize);
    // Only the key is bound, and the caller is not told whether a link existed.
    stream << UuidToBinary(key.uuid());
    stream.close();
}

std::optional<NotificationRedirectLink::Uuid> NotificationRedirectLinksGetByStaticObject(
    CTransactionWork& work, const std::string& staticObject)
{
    std::optional<NotificationRedirectLink::Uuid> key;
    COtlNocommitLobStream stream =
        Open(work, AutomationCalls::kNotificationRedirectLinksGetByStaticObject, true, kKeyOnlyLongSize);
    // The static object arrives as uuid text and must be made binary to match the stored form.
    stream << UuidToBinary(staticObject);
    while (!stream.eof())
        key = KeyOf(ReadText(stream));
    return key;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
