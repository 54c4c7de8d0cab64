#pragma once

#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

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

/// The text of what the call threw, with " (0x<code>)" after a localized
/// exception's text; empty when it throws nothing.
template <class Call>
std::string FailureText(Call call)
{
    try
    {
        call();
        return {};
    }
    catch (const Common::Module::CLocalizedException& e)
    {
        std::ostringstream text;
        text << e.what() << " (0x" << std::hex << e.GetLocalizedTextId() << ")";
        return text.str();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
}

}  // namespace Brix::Testing
