#pragma once

#include <cstdint>
#include <string>

namespace Brix::Common::Message::Harvest
{

/// One kind of log work that the log-ETL data miner has finished: the
/// operation, its text and the log type it concerns. Lists of these are kept
/// in ascending log type, so readers can search them by log type.
struct CETLOperation
{
    std::int32_t operation = 0;
    std::string text;
    std::int32_t logType = 0;

    bool operator==(const CETLOperation&) const = default;
};

}  // namespace Brix::Common::Message::Harvest
