/*
 * Decides whether a connection string asks for uncached results, and adds that request when the
 * string is silent. Both public functions rest on one scan that answers unsaid, off or on, so an
 * explicit NO_CACHE=0 is told apart from no mention and stays in force.
 */
#include "database/odbc/ConnectionOptions.h"

#include <cstdlib>

#include "database/odbc/ConnectionStringAttributes.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

namespace
{

// The option's setting in the string: nothing said, off or on. The last
// attribute that names it wins, as with the drivers.
enum class Setting
{
    Unsaid,
    Off,
    On
};

// The whole trimmed text must parse as one decimal number; empty text or "1x" gives 0, which reads
// as off or as no bits set.
unsigned long long Number(std::string_view text)
{
    const std::string value = Detail::TrimBlanks(text);
    char* end = nullptr;
    const unsigned long long number = std::strtoull(value.c_str(), &end, 10);
    return end != nullptr && *end == '\0' && !value.empty() ? number : 0;
}

Setting UncachedSetting(std::string_view cs)
{
    Setting setting = Setting::Unsaid;
    Detail::ForEachConnectionAttribute(
        cs,
        [&](const Detail::ConnectionAttribute& a)
        {
            // OPTION can turn the setting on but not off: 1048577 contains the bit, while 3 leaves
            // an earlier answer as it was.
            const std::string_view value = cs.substr(a.valueBegin, a.valueEnd - a.valueBegin);
            if (a.key == "NO_CACHE" || a.key == "STREAMRS")
                setting = Number(value) != 0 ? Setting::On : Setting::Off;
            else if (a.key == "OPTION" && (Number(value) & kNoCacheOptionBit) != 0)
                setting = Setting::On;
        });
    return setting;
}

}  // namespace

bool AsksForUncachedResults(std::string_view connectionString)
{
    return UncachedSetting(connectionString) == Setting::On;
}

std::string WithUncachedResults(std::string connectionString)
{
    if (UncachedSetting(connectionString) != Setting::Unsaid)
        return connectionString;
    // "DSN=a" becomes "DSN=a;NO_CACHE=1;", while "DSN=a; " gets no second semicolon.
    const std::string trimmed = Detail::TrimBlanks(connectionString);
    if (!trimmed.empty() && trimmed.back() != ';')
        connectionString += ';';
    return connectionString + "NO_CACHE=1;";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
