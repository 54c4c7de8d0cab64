#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/interfaces/Resource.h"

namespace Brix::Common::Kernel
{

/// The updatable native modules as the server modules see them (resource
/// 9): what is loaded and the translator's texts. Safe on any thread.
class IModuleManagerResource : public IResource
{
public:
    /// Reloads every native module whose file changed and then hands the
    /// new load records to the registered listener. A module that fails to
    /// reload keeps its old instance.
    virtual void ReloadModules() = 0;
    /// (number, text) of where each loaded module file lies; the loader (1)
    /// first.
    virtual std::vector<std::pair<std::uint64_t, std::string>> GetModuleLoadRecords() const = 0;
    /// Empties `modules` and fills it with (component code, version text),
    /// the loader first.
    virtual void GetModulesInfo(std::vector<std::pair<std::uint64_t, std::string>>& modules) const = 0;
    /// "number=version" pairs separated by ",", each version cut at its
    /// first blank; empty without modules.
    virtual std::string GetModuleVersionsText() const = 0;
    /// The translator's text for a resource in a language; a marker text
    /// for a missing resource or language. Throws std::runtime_error when
    /// the translator fails otherwise.
    virtual std::wstring GetLocalizedResource(std::uint32_t resource, std::uint16_t language) const = 0;
    virtual void GetAllResourceIDs(std::vector<std::uint64_t>& ids) const = 0;
    virtual std::set<std::uint16_t> GetSupportedLangs() const = 0;
    virtual bool TranslatorQueryChanged(std::uint64_t& value) const = 0;
    virtual bool TranslatorQuery(std::uint32_t parameter, std::uint64_t& value) const = 0;
};

}  // namespace Brix::Common::Kernel
