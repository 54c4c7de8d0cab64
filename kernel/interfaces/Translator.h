#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Kernel
{

class ILocalizedStringComparer;
class ILocalizedFormatter;
class ITimeZoneDatabase;
class IUtf16Buffer;

/// Turns identifiers of translatable texts into texts of a language and hands
/// out locale-aware helpers. The translator module provides it; modules reach
/// it through the resource collection (type 7). Every operation may be called
/// from any thread.
///
/// Identifiers above 4294967295 name the server's own texts; identifiers from
/// 0 to 4294967295 name texts of the updatable native modules.
class ITranslator
{
public:
    /// One argument of a parametrised message: a number (tag 0) or a text
    /// (tag 1).
    using FormatParameter = std::variant<std::int32_t, std::string>;
    using LocalizationArgument = FormatParameter;

    virtual ~ITranslator() = default;

    /// The text of `localizedTextId` in `language` (a name such as "en_US").
    /// Throws a standard exception when it cannot produce the text.
    virtual std::string Translate(std::uint64_t localizedTextId, const std::string& language) = 0;
    /// The message `localizedTextId` in `language` with `parameters` put in
    /// its places. Throws a standard exception when it cannot produce it.
    virtual std::string Format(std::uint64_t localizedTextId, const std::string& language,
                               const std::vector<FormatParameter>& parameters) = 0;
    /// Appends every identifier the translator and those behind it know.
    virtual void GetAllResourceIDs(std::vector<std::uint64_t>& ids) = 0;
    /// A new comparer for `locale`, owned by the caller.
    virtual std::shared_ptr<ILocalizedStringComparer> CreateStringComparer(const std::string& locale) = 0;
    /// A new number and date formatter for `locale`, owned by the caller.
    virtual std::shared_ptr<ILocalizedFormatter> CreateFormatter(const std::string& locale) = 0;
    /// A new time-zone database, owned by the caller.
    virtual std::shared_ptr<ITimeZoneDatabase> CreateTimeZoneDatabase() = 0;
    /// A new UTF-16 buffer of `capacity` code units, owned by the caller.
    virtual std::shared_ptr<IUtf16Buffer> CreateUtf16Buffer(std::uint64_t capacity) = 0;
    /// Replaces `id` by its remapped identifier; true when it was replaced.
    virtual bool RemapResourceID(std::uint64_t& id) = 0;
    /// Maps `id` with the mapping `kind`; true when it was mapped.
    virtual bool MapResourceID(std::int32_t kind, std::uint64_t& id) = 0;
    /// Chains `next` behind this translator; it answers what this one does
    /// not. Called during start-up, before other modules use the translator.
    virtual void SetNextTranslator(const std::shared_ptr<ITranslator>& next) = 0;
};

/// The translator as it sits in the resource collection (type 7).
class ITranslatorResource : public ITranslator, public IResource
{
};

using ITranslatorPtr = std::shared_ptr<ITranslator>;
using ITranslatorResourcePtr = std::shared_ptr<ITranslatorResource>;

}  // namespace Brix::Common::Kernel
