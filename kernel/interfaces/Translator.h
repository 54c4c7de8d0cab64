#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Kernel
{

/// Turns identifiers of translatable texts into texts of a language. The
/// translator module provides it; modules reach it through the resource
/// collection (type 7). Both operations may be called from any thread.
class ITranslator
{
public:
    /// One argument of a parametrised message: a number or a text.
    using FormatParameter = std::variant<std::int32_t, std::string>;

    virtual ~ITranslator() = default;

    /// The text of `localizedTextId` in `language` (a name such as "en_US").
    /// Throws a standard exception when it cannot produce the text.
    virtual std::string Translate(std::uint64_t localizedTextId, const std::string& language) = 0;
    /// The message `localizedTextId` in `language` with `parameters` put in
    /// its places. Throws a standard exception when it cannot produce it.
    virtual std::string Format(std::uint64_t localizedTextId, const std::string& language,
                               const std::vector<FormatParameter>& parameters) = 0;
};

/// The translator as it sits in the resource collection (type 7).
class ITranslatorResource : public ITranslator, public IResource
{
};

using ITranslatorPtr = std::shared_ptr<ITranslator>;
using ITranslatorResourcePtr = std::shared_ptr<ITranslatorResource>;

}  // namespace Brix::Common::Kernel
