/*
 * Answers questions about the loaded native modules by passing them to one shared module manager
 * and reshaping the replies. Module numbers become component codes, versions become one line of
 * text, and a localized text comes from a direct call into the translator module, which fills a
 * record lent by the caller. Load records are also pushed out, to a crash-dump handler, when it is
 * set and after a reload. The manager is required at construction, and the methods use it without
 * a further check.
 */
#include "kernel/modhost/ModuleManagerResource.h"

#include <stdexcept>

#include <fmt/format.h>

namespace Brix::Kernel::Common
{
namespace
{

constexpr std::uint32_t kTranslatorGetString2 = 18017;
constexpr std::uint32_t kResourceNotFound = 18003;
constexpr std::uint32_t kInvalidResource = 18005;
constexpr std::uint32_t kNotSupportedLocale = 18006;
constexpr std::uint32_t kNoResource = 0xFFFFFFFFu;
constexpr std::uint64_t kUnknownComponent = 0xFFFFFFFFFFFFFFFFull;

// Maps a module number to the code that GetModulesInfo reports: 18 gives 0x100000542 and 25 gives
// 0x100000545. The codes do not follow the order of the numbers, so a new module needs its own
// case or it shares the all-ones code with other unlisted ones.
std::uint64_t ComponentCode(std::uint32_t module)
{
    switch (module)
    {
        case ModuleHost::kModuleLoader:
            return 0x100000540;
        case 2:
            return 0x100000541;
        case ModuleHost::kModuleTranslator:
            return 0x100000542;
        case ModuleHost::kModulePushBackend:
            return 0x100000545;
        case ModuleHost::kModuleConfigEngine:
            return 0x100000543;
        case ModuleHost::kModuleTls:
            return 0x100000546;
        default:
            return kUnknownComponent;
    }
}

std::wstring Marker(const char* kind, std::uint32_t value)
{
    const auto text = fmt::format("<{}-0x{:x}>", kind, value);
    // Widening char by char is enough because the kinds used here and the hex digits are ASCII.
    return std::wstring(text.begin(), text.end());
}

}  // namespace

CModuleManagerResource::CModuleManagerResource(std::shared_ptr<ModuleHost::CModuleManager> moduleManager)
    : m_moduleManager(std::move(moduleManager))
{
    // Tests the member, because the parameter was moved from and is already empty.
    if (!m_moduleManager)
    {
        throw std::runtime_error("CModuleManagerResource: Module manager is not initialized");
    }
}

::Brix::Common::Kernel::ResourceType CModuleManagerResource::GetResourceType() const
{
    return ::Brix::Common::Kernel::ResourceType::ModuleManager;
}

void CModuleManagerResource::ReloadModules()
{
    m_moduleManager->ReloadModules(false);
    // Must follow the reload, so that the new records are sent; nothing is sent if the reload
    // throws.
    NotifyLoadRecordListener();
}

std::vector<std::pair<std::uint64_t, std::string>> CModuleManagerResource::GetModuleLoadRecords() const
{
    return m_moduleManager->GetModuleLoadRecords();
}

void CModuleManagerResource::SetLoadRecordListener(
    Products::Common::Brix::CrashDump::ICrashDumpHandler* listener)
{
    m_loadRecordListener = listener;
    NotifyLoadRecordListener();
}

void CModuleManagerResource::NotifyLoadRecordListener() const
{
    if (m_loadRecordListener == nullptr)
    {
        return;
    }
    std::vector<Products::Common::Brix::CrashDump::CrashInfoLine> lines;
    // The records come back by value, so their texts can be moved out without touching the
    // manager's own.
    for (auto& [number, text] : GetModuleLoadRecords())
    {
        lines.push_back({number, std::move(text)});
    }
    m_loadRecordListener->SetInfoLines("CCommonCoreModule::CModuleManagerResource", lines);
}

void CModuleManagerResource::GetModulesInfo(std::vector<std::pair<std::uint64_t, std::string>>& modules) const
{
    modules.clear();
    for (auto& [number, version] : m_moduleManager->GetModuleVersions())
    {
        modules.emplace_back(ComponentCode(number), std::move(version));
    }
}

std::string CModuleManagerResource::GetModuleVersionsText() const
{
    std::string text;
    for (const auto& [number, version] : m_moduleManager->GetModuleVersions())
    {
        if (!text.empty())
        {
            text += ',';
        }
        // Keeps the version up to its first space: module 18 with "1.2 beta" gives "18=1.2".
        // Without a space, find returns npos and substr keeps the whole text.
        text += std::to_string(number) + "=" + version.substr(0, version.find(' '));
    }
    return text;
}

std::wstring CModuleManagerResource::GetLocalizedResource(std::uint32_t resource,
                                                          std::uint16_t language) const
{
    if (resource == kNoResource)
    {
        return {};
    }
    ModuleHost::ModuleWideText buffer;
    // The record's address travels as a plain word. Its destructor frees a long text through the
    // host's allocator, also when the switch below throws.
    const auto status = m_moduleManager->Call(ModuleHost::kModuleTranslator, kTranslatorGetString2, resource,
                                              language, 1, reinterpret_cast<ModuleHost::NativeWord>(&buffer));
    switch (status)
    {
        case 0:
        {
            // Each 16-bit unit becomes one wchar_t, and the length decides the end, not a
            // terminating zero.
            const auto* units = buffer.Data();
            return std::wstring(units, units + buffer.length);
        }
        // These three statuses give a visible placeholder instead of an exception, so a caller can
        // still show something.
        case kResourceNotFound:
            return Marker("resource-not-found", resource);
        case kInvalidResource:
            return Marker("invalid-resource", resource);
        case kNotSupportedLocale:
            // Carries the language, not the resource: language 1033 shows as 0x409.
            return Marker("not-supported-locale", language);
        default:
            throw std::runtime_error("GetLocalizedResource: TranslatorGetString2 failed with status: " +
                                     std::to_string(status));
    }
}

void CModuleManagerResource::GetAllResourceIDs(std::vector<std::uint64_t>& ids) const
{
    m_moduleManager->GetAllResourceIDs(ids);
}

std::set<std::uint16_t> CModuleManagerResource::GetSupportedLangs() const
{
    return m_moduleManager->GetSupportedLangs();
}

bool CModuleManagerResource::TranslatorQueryChanged(std::uint64_t& value) const
{
    return m_moduleManager->TranslatorQueryChanged(value);
}

bool CModuleManagerResource::TranslatorQuery(std::uint32_t parameter, std::uint64_t& value) const
{
    return m_moduleManager->TranslatorQuery(parameter, value);
}

}  // namespace Brix::Kernel::Common
