#pragma once

#include <memory>
#include <string>

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Replication
{
class CLogFilter;
}

namespace Brix::Common::Database
{

/// The replication store's access to the log filter of a realm.
class IReplicationLogFilterMapper : public virtual IMapper
{
public:
    /// The realm's stored filter, or its default filter when it has no rows.
    virtual std::shared_ptr<Replication::CLogFilter> GetLogFilter(const std::string& source) = 0;
    /// Rewrites the realm's rows from the filter's entries in key order.
    virtual void SetLogFilter(const std::string& source, const Replication::CLogFilter& filter) = 0;
};

}  // namespace Brix::Common::Database
