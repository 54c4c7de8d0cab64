#include <gtest/gtest.h>

#include "database/etl/processing/ETLMetrics.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

TEST(ETLMetricsTest, WithoutAResourceNothingIsRecorded)
{
    CETLMetrics metrics(nullptr);
    metrics.Record(93, 10, 1);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
