/*
 * Gives the ETL tests a translator whose text is built from its arguments, next to the translator
 * module's own string comparer and UTF-16 buffer. The formatting and time zone members throw
 * std::logic_error, so a test that reaches them stops there instead of going on with made-up
 * values.
 */
#include "database/etl/testing/TestTranslator.h"

#include <stdexcept>

#include "modules/translator/LocalizedStringComparer.h"
#include "modules/translator/Utf16Buffer.h"

namespace Brix::Testing
{

std::string CTestTranslator::Translate(std::uint64_t id, const std::string& language)
{
    // Identifier 7 with language "en" gives "7 in en", so a test can read from the text which
    // identifier and language were asked for.
    ++translations;
    return std::to_string(id) + " in " + language;
}

std::string CTestTranslator::Format(std::uint64_t, const std::string&, const std::vector<FormatParameter>&)
{
    throw std::logic_error("not used by the ETL tests");
}

std::shared_ptr<Brix::Common::Kernel::ILocalizedStringComparer> CTestTranslator::CreateStringComparer(
    const std::string& locale)
{
    return std::make_shared<Brix::Translator::Server::CLocalizedStringComparer>(locale,
                                                                                std::vector<std::string>{});
}

std::shared_ptr<Brix::Common::Kernel::ILocalizedFormatter> CTestTranslator::CreateFormatter(
    const std::string&)
{
    throw std::logic_error("not used by the ETL tests");
}

std::shared_ptr<Brix::Common::Kernel::ITimeZoneDatabase> CTestTranslator::CreateTimeZoneDatabase()
{
    throw std::logic_error("not used by the ETL tests");
}

std::shared_ptr<Brix::Common::Kernel::IUtf16Buffer> CTestTranslator::CreateUtf16Buffer(std::uint64_t capacity)
{
    return std::make_shared<Brix::Translator::Server::CUtf16Buffer>(capacity);
}

}  // namespace Brix::Testing
