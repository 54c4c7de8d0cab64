#pragma once

#include "kernel/module/InterModuleException.h"

namespace Brix::Common::Database
{

/// A failure of the database layer reported to the module that asked.
class CDatabaseException : public Module::CInterModuleExceptionImpl<CDatabaseException>
{
public:
    using CInterModuleExceptionImpl::CInterModuleExceptionImpl;
};

/// A stored object changed since the caller read it.
class CVersionConflictException : public Module::CInterModuleExceptionImpl<CVersionConflictException>
{
public:
    using CInterModuleExceptionImpl::CInterModuleExceptionImpl;
};

}  // namespace Brix::Common::Database
