/*
 * Checks the conversion on an ordinary time, on both ends of the supported year range and on the
 * special values that must be refused.
 */
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <stdexcept>

#include "database/odbc/OtlTypes.h"
#include "database/reportexec/PtimeToUtcTimeChecked.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

TEST(PtimeToUtcTimeCheckedTest, FieldsToTheSecond)
{
    // The fraction is cut off, not rounded: 51.987654 seconds become 51, not 52.
    EXPECT_EQ(PtimeToUtcTimeChecked(time_from_string("2026-12-19 18:38:51.987654")),
              otl_datetime(2026, 12, 19, 18, 38, 51));
    EXPECT_EQ(PtimeToUtcTimeChecked(time_from_string("1400-01-01 00:00:00")),
              otl_datetime(1400, 1, 1, 0, 0, 0));
    EXPECT_EQ(PtimeToUtcTimeChecked(time_from_string("9999-12-31 23:59:59")),
              otl_datetime(9999, 12, 31, 23, 59, 59));
}

TEST(PtimeToUtcTimeCheckedTest, ATimeThatIsNoDateFails)
{
    // The function throws bad_year, which derives from std::out_of_range, so the base class is
    // enough here.
    for (const auto special :
         {boost::date_time::not_a_date_time, boost::date_time::pos_infin, boost::date_time::neg_infin})
        EXPECT_THROW(PtimeToUtcTimeChecked(ptime(special)), std::out_of_range);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
