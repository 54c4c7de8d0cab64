/*
 * Serves texts from an ICU resource package for identifiers above 32 bits and sends the others to
 * the next translator. The constructor configures ICU for the process and checks that the package
 * opens. After that, Translate and Format both end in Localize, which takes a bundle from the
 * per-locale cache, looks up the key and formats the text if there are arguments. The cache is
 * shared between calls and guarded by a lock. Comparers, formatters, time zone databases and
 * buffers are created anew for each request.
 */
#include "modules/translator/TranslatorResource.h"

#include <unicode/msgfmt.h>
#include <unicode/putil.h>
#include <unicode/udata.h>

#include <fmt/format.h>
#include <stdexcept>

#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "modules/translator/BuiltInResourceIds.h"
#include "modules/translator/IcuText.h"
#include "modules/translator/LocalizedFormatter.h"
#include "modules/translator/LocalizedStringComparer.h"
#include "modules/translator/TimeZoneDatabase.h"
#include "modules/translator/Utf16Buffer.h"

namespace Brix::Translator::Server
{
namespace
{

constexpr std::uint64_t kLastModuleId = 0xFFFFFFFFull;

}  // namespace

CTranslatorResource::CTranslatorResource(const Brix::Common::Library::Service::CResourceCollection& resources)
{
    const auto configuration = resources.GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
        Brix::Common::Kernel::ResourceType::InstallConfiguration);
    // The name is appended as it is, with no separator added between the two parts.
    const auto directory = configuration->GetProgramDataDirectory() + "Localization";

    // The data directory and the file access are settings of the whole
    // process. ICU's own data is built into its library, so collation and
    // number formats go on working; only data files outside packages are
    // no longer read.
    u_setDataDirectory(directory.c_str());
    const std::string note;
    UErrorCode status = U_ZERO_ERROR;
    udata_setFileAccess(UDATA_NO_FILES, &status);
    if (U_FAILURE(status))
    {
        throw std::runtime_error("TranslatorResource: Failed to configure localization data with error: " +
                                 IcuErrorName(status) + ". " + note);
    }
    status = U_ZERO_ERROR;
    // Opened only to see whether the package can be loaded, so that a missing package fails
    // construction and not the first translation. It must follow the directory and file access
    // settings, which decide where ICU looks.
    const icu::ResourceBundle probe(m_packageName.c_str(), icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
    {
        throw std::runtime_error("TranslatorResource: Failed to load localization data with error: " +
                                 IcuErrorName(status) + ". " + note);
    }
}

std::string CTranslatorResource::ResourceKey(std::uint64_t id)
{
    // Keys have sixteen lowercase hexadecimal digits after the prefix: 4294967296 becomes
    // "0x0000000100000000".
    return fmt::format("0x{:016x}", id);
}

std::string CTranslatorResource::Translate(std::uint64_t localizedTextId, const std::string& language)
{
    // The limit itself still belongs to the modules: 4294967295 goes to the next translator,
    // 4294967296 is looked up here.
    if (localizedTextId > kLastModuleId)
    {
        return Localize(localizedTextId, language, {});
    }
    if (!m_next)
    {
        throw std::runtime_error("TranslatorResource: Failed to process localization for resource ID: " +
                                 std::to_string(localizedTextId) + " due to missing translator resource");
    }
    return m_next->Translate(localizedTextId, language);
}

std::string CTranslatorResource::Format(std::uint64_t localizedTextId, const std::string& language,
                                        const std::vector<FormatParameter>& parameters)
{
    if (localizedTextId > kLastModuleId)
    {
        return Localize(localizedTextId, language, parameters);
    }
    if (!m_next)
    {
        throw std::runtime_error("TranslatorResource: Failed to process formatting for resource ID: " +
                                 std::to_string(localizedTextId));
    }
    // The module translator's Format throws, so the text is fetched with Translate and the
    // parameters are not applied.
    return m_next->Translate(localizedTextId, language);
}

void CTranslatorResource::GetAllResourceIDs(std::vector<std::uint64_t>& ids)
{
    // Appends behind whatever the caller's vector already holds, this resource's identifiers
    // before those of the chain.
    ids.insert(ids.end(), kBuiltInResourceIds.begin(), kBuiltInResourceIds.end());
    if (m_next)
    {
        m_next->GetAllResourceIDs(ids);
    }
}

std::shared_ptr<Brix::Common::Kernel::ILocalizedStringComparer> CTranslatorResource::CreateStringComparer(
    const std::string& locale)
{
    // For the root rule languages the comparer records no warning when ICU falls back to its
    // default locale.
    return std::make_shared<CLocalizedStringComparer>(locale, RootRuleLanguages());
}

std::shared_ptr<Brix::Common::Kernel::ILocalizedFormatter> CTranslatorResource::CreateFormatter(
    const std::string& locale)
{
    return std::make_shared<CLocalizedFormatter>(locale, RootRuleLanguages());
}

std::shared_ptr<Brix::Common::Kernel::ITimeZoneDatabase> CTranslatorResource::CreateTimeZoneDatabase()
{
    return std::make_shared<CTimeZoneDatabase>();
}

std::shared_ptr<Brix::Common::Kernel::IUtf16Buffer> CTranslatorResource::CreateUtf16Buffer(
    std::uint64_t capacity)
{
    return std::make_shared<CUtf16Buffer>(capacity);
}

bool CTranslatorResource::RemapResourceID(std::uint64_t& id)
{
    return m_next && m_next->RemapResourceID(id);
}

bool CTranslatorResource::MapResourceID(std::int32_t kind, std::uint64_t& id)
{
    return m_next && m_next->MapResourceID(kind, id);
}

void CTranslatorResource::SetNextTranslator(const std::shared_ptr<ITranslator>& next)
{
    // The first call sets the direct successor, and later calls pass down the chain. Once the
    // module translator is linked, a further translator becomes its successor, and a null pointer
    // no longer unlinks the module translator from here.
    if (m_next)
    {
        m_next->SetNextTranslator(next);
        return;
    }
    m_next = next;
}

Brix::Common::Kernel::ResourceType CTranslatorResource::GetResourceType() const
{
    return Brix::Common::Kernel::ResourceType::Translator;
}

std::shared_ptr<icu::ResourceBundle> CTranslatorResource::Bundle(const std::string& locale)
{
    // Held while loading too, so two threads asking for the same new locale do not load it twice.
    // The cache key is the locale string as given, so "en-US" and "en_US" get separate entries.
    const std::lock_guard lock(m_cacheLock);
    if (const auto known = m_bundles.find(locale); known != m_bundles.end())
    {
        return known->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    auto bundle =
        std::make_shared<icu::ResourceBundle>(m_packageName.c_str(), icu::Locale(locale.c_str()), status);
    // Only the fallback to the default locale is replaced. A fallback to a parent, such as "de"
    // for "de_AT", has a different warning and its bundle is kept.
    if (status == U_USING_DEFAULT_WARNING)
    {
        // A locale the package lacks gets the root texts, never those of the
        // process's default locale.
        status = U_ZERO_ERROR;
        bundle = std::make_shared<icu::ResourceBundle>(m_packageName.c_str(), icu::Locale::getRoot(), status);
    }
    if (U_FAILURE(status))
    {
        throw std::runtime_error(
            "TranslatorResource: Failed to initialize localization resource for locale '" + locale +
            "' with error: " + IcuErrorName(status));
    }
    // Reached only after success, so a failed locale is tried again on the next call. A root
    // bundle is stored under the requested name and spares the double load next time.
    m_bundles.emplace(locale, bundle);
    return bundle;
}

std::string CTranslatorResource::Localize(std::uint64_t id, const std::string& locale,
                                          const std::vector<FormatParameter>& arguments)
{
    const auto bundle = Bundle(locale);
    const auto key = ResourceKey(id);
    UErrorCode status = U_ZERO_ERROR;
    auto text = bundle->getStringEx(key.c_str(), status);
    // A missing text is no exception: the caller gets a visible marker such as
    // "<resource-not-found-0x0000000100000000>". Any other failure throws.
    if (status == U_MISSING_RESOURCE_ERROR)
    {
        return "<resource-not-found-" + key + ">";
    }
    if (U_FAILURE(status))
    {
        throw std::runtime_error("TranslatorResource: Failed to read localized data with error: " +
                                 IcuErrorName(status));
    }
    // Without arguments the text is returned unparsed, so braces and doubled apostrophes in it
    // stay as they are.
    if (arguments.empty())
    {
        return ToUtf8(text);
    }

    const icu::Locale icuLocale(locale.c_str());
    status = U_ZERO_ERROR;
    // Uses the requested locale even if the text came from the root bundle, so numbers still
    // follow that locale's format.
    icu::MessageFormat format(text, icuLocale, status);
    if (U_FAILURE(status))
    {
        throw std::runtime_error("TranslatorResource: Failed to parse format string (id: '" + key +
                                 "' locale: '" + locale + "') with error: " + IcuErrorName(status));
    }
    std::vector<icu::Formattable> values;
    values.reserve(arguments.size());
    // The order matters, as the first argument fills {0}, the second {1}. Integers stay numbers so
    // that ICU can apply number and plural formats to them.
    for (const auto& argument : arguments)
    {
        if (const auto* number = std::get_if<std::int32_t>(&argument))
        {
            values.emplace_back(*number);
        }
        else
        {
            values.emplace_back(icu::UnicodeString::fromUTF8(std::get<std::string>(argument)));
        }
    }
    icu::UnicodeString formatted;
    icu::FieldPosition position;
    status = U_ZERO_ERROR;
    // A placeholder without an argument is not a failure. With the single value 3, "{0} of {1}"
    // becomes "3 of {1}".
    format.format(values.data(), static_cast<std::int32_t>(values.size()), formatted, position, status);
    if (U_FAILURE(status))
    {
        throw std::runtime_error("TranslatorResource: Failed to format localized string (id: '" + key +
                                 "' locale: '" + locale + "') with error: " + IcuErrorName(status));
    }
    return ToUtf8(formatted);
}

}  // namespace Brix::Translator::Server
