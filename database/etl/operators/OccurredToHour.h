/*
 * Declares a row function that keeps one input column and a fixed start time. The column name
 * comes from parsing and its index from Walk, both before the first Compute.
 */
#pragma once

#include <cstdint>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "database/etl/operators/AdHocFunction.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// "brix.occurred_to_hour": the whole hours since 1970-01-01 of a time column (0 for null).
class COccurredToHour final : public CAdHocFunction
{
public:
    DataType GetOutputType() const override { return DataType::Int32Type; }
    void Compute(AbstractTable& source, std::uint64_t sourceRow, AbstractTable& target,
                 std::uint64_t targetRow) override;
    void Walk(AbstractTable& source, AbstractTable& target) override;

    std::string timeColumn;
    std::uint64_t timeColumnIndex = 0;
    // Built once per function object, so Compute doesn't construct the date again for every row.
    const boost::posix_time::ptime epoch{boost::gregorian::date(1970, 1, 1)};

protected:
    void DoParse(const Json::Value& element) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
