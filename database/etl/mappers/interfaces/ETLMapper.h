#pragma once

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Database
{

/// An ETL mapper with one run operation: it processes what was stored since
/// its last run. Called on the caller's thread; failures are exceptions.
class IETLMapper : public IMapper
{
public:
    /// Runs once; answers true when the run completed.
    virtual bool ProcessETLData() = 0;
};

}  // namespace Brix::Common::Database
