#pragma once

#include <cstdint>
#include <memory>
#include <roaring/roaring.hh>

// The packaged library declares its bitmap outside a namespace; later
// releases name it roaring::Roaring, the name the change log uses.
namespace roaring
{
using Roaring = ::Roaring;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{

/// One stored change of the change log: its id, the object ids it names and
/// the log type whose processing made it.
struct TableChange
{
    std::int64_t changeId = 0;
    std::shared_ptr<roaring::Roaring> objects;
    std::int32_t logType = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
