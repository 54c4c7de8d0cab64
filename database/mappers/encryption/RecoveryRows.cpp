#include "database/mappers/encryption/RecoveryRows.h"

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string ReadDeviceUuid(COtlNocommitLobStream& stream)
{
    std::string bytes;
    stream >> bytes;
    return BinaryToUuid(bytes);
}

boost::posix_time::ptime ReadOccurred(COtlNocommitLobStream& stream)
{
    otl_datetime value;
    stream >> value;
    // The date's constructor checks year, month and day.
    const boost::gregorian::date date(static_cast<unsigned short>(value.year),
                                      static_cast<unsigned short>(value.month),
                                      static_cast<unsigned short>(value.day));
    return {date, boost::posix_time::time_duration(value.hour, value.minute, value.second)};
}

boost::posix_time::ptime CurrentOccurred()
{
    // Fails with "could not convert calendar time to UTC time" when the
    // clock reading has no UTC form.
    return boost::posix_time::second_clock::universal_time();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
