/*
 * Reduces a timestamp to an hour number, so that rows of the same hour get equal values. Walk must
 * bind the time column before Compute runs, since Compute uses the stored index alone.
 */
#include "database/etl/operators/OccurredToHour.h"

#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void COccurredToHour::DoParse(const Json::Value& element)
{
    timeColumn = RequiredText(element, "timecolumn", "COccurredToHour");
}

void COccurredToHour::Walk(AbstractTable& source, AbstractTable& target)
{
    BindOutput(target);
    timeColumnIndex =
        BindInput(source, timeColumn, DataType::DateTimeType,
                  "COccurredToHour::Walk(): required type of 'occurred' column is not DateTimeType.");
}

void COccurredToHour::Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                              std::uint64_t targetRow)
{
    // Stays 0 for a null time, the same result as for the first hour of 1970.
    std::int32_t hours = 0;
    if (!source.isNull(timeColumnIndex, sourceRow))
    {
        // 1970-01-02 01:59 lies 25 hours and 59 minutes after the epoch and gives 25.
        const auto time = GetCellValue<boost::posix_time::ptime>(source, timeColumnIndex, sourceRow);
        // Integer division rounds toward zero, also before 1970.
        hours = static_cast<std::int32_t>((time - epoch).total_microseconds() / 3600000000LL);
    }
    SetCellValue(target, outputColumnIndex, targetRow, hours);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
