#pragma once

#include <cstdint>

#include "kernel/module/InterModuleException.h"

namespace Brix::Testing
{

/// The localized code the call fails with; 0 when it does not fail so.
template <class Call>
std::uint64_t LocalizedCode(Call call)
{
    try
    {
        call();
    }
    catch (const Common::Module::CLocalizedException& e)
    {
        return e.GetLocalizedTextId();
    }
    return 0;
}

}  // namespace Brix::Testing
