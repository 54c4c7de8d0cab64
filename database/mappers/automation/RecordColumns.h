#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl
{
class COtlNocommitLobStream;
class CTransactionWork;
struct ProcedureCall;
}  // namespace Brix::Database::Common::DAL::OdbcOtl

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Long values of the automation rows are read in pieces of this size.
inline constexpr int kAutomationLoadPieceSize = 32768;

/// A time as the automation rows keep it: NULL for not-a-date-time, else
/// the date and the time of day to the whole second.
void WriteAutomationTime(COtlNocommitLobStream& stream, const boost::posix_time::ptime& time);
/// A stored time back: not-a-date-time for NULL; a date that is no valid
/// Gregorian date (day 1..31, month 1..12, year 1400..9999, day within the
/// month, checked in this order) throws the date library's range error.
boost::posix_time::ptime ReadAutomationTime(COtlNocommitLobStream& stream);
/// The long-value size a store binds: the longest of the values, at least 16.
int StoreLongSize(std::initializer_list<std::size_t> lengths);
/// Runs the load call for the row's uuid and reads each returned row with
/// `readRow`; whether the call returned any.
bool LoadAutomationRow(CTransactionWork& work, const ProcedureCall& call, const boost::uuids::uuid& rowUuid,
                       const std::function<void(COtlNocommitLobStream&)>& readRow);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
