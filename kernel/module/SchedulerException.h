#pragma once

#include "kernel/module/InterModuleException.h"

namespace Brix::Common::Scheduler
{

// Failures of the scheduler's requests. All are localized exceptions: a
// handler's Clone turns them into a plain CLocalizedException; the scheduler
// keeps the class by answering with CResponseException::SetException.

/// A time event lies wholly in the past.
class CTimeInPastException : public Module::CLocalizedException
{
public:
    using CLocalizedException::CLocalizedException;
};

/// No registration matches the given user data.
class CNoEventException : public Module::CLocalizedException
{
public:
    using CLocalizedException::CLocalizedException;
};

/// A time expression cannot be parsed.
class CFormatException : public Module::CLocalizedException
{
public:
    using CLocalizedException::CLocalizedException;
};

}  // namespace Brix::Common::Scheduler
