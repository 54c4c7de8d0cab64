/*
 * Converts single column values and drives row loading for the automation records. Times pass
 * through a write and read pair that maps a missing time to NULL and back, and LoadAutomationRow
 * hands each returned row to a callback that must read the columns in their order.
 */
#include "database/mappers/automation/RecordColumns.h"

#include <algorithm>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/mappers/RecordRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void WriteAutomationTime(COtlNocommitLobStream& stream, const boost::posix_time::ptime& time)
{
    // Special values also include both infinities, so these are stored as NULL too and come back
    // as not-a-date-time.
    if (time.is_special())
        stream << otl_null();
    else
        stream << time;
}

boost::posix_time::ptime ReadAutomationTime(COtlNocommitLobStream& stream)
{
    otl_datetime stored;
    stream >> stored;
    // The null flag describes the value read last, so it is tested right after the read and before
    // the fields are used.
    if (stream.is_null())
        return boost::posix_time::not_a_date_time;
    // Built part by part so that the first failing check is the one reported.
    const boost::gregorian::greg_day day(static_cast<unsigned short>(stored.day));
    const boost::gregorian::greg_month month(static_cast<unsigned short>(stored.month));
    const boost::gregorian::greg_year year(static_cast<unsigned short>(stored.year));
    const boost::gregorian::date date(year, month, day);
    return boost::posix_time::ptime(date, boost::posix_time::hours(stored.hour) +
                                              boost::posix_time::minutes(stored.minute) +
                                              boost::posix_time::seconds(stored.second));
}

int StoreLongSize(std::initializer_list<std::size_t> lengths)
{
    // Lengths 5 and 40 give 40; an empty list, or lengths 5 and 9, gives 16.
    std::size_t longest = 16;
    for (const std::size_t length : lengths)
        longest = std::max(longest, length);
    return static_cast<int>(longest);
}

bool LoadAutomationRow(CTransactionWork& work, const ProcedureCall& call, const boost::uuids::uuid& rowUuid,
                       const std::function<void(COtlNocommitLobStream&)>& readRow)
{
    const auto stream = OpenRowLoad(work, call, rowUuid);
    bool found = false;
    while (!stream->eof())
    {
        // The callback has to consume the full row, or the next round would start in the middle of
        // it.
        readRow(*stream);
        found = true;
    }
    return found;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
