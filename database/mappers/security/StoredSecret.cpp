/*
 * Applies the project's XOR scrambling to a text in both directions, and returns empty text
 * without calling it.
 */
#include "database/mappers/security/StoredSecret.h"

#include "infrastructure/utilities/crypto/XorScrambler.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string ScrambleText(const std::string& text)
{
    return text.empty() ? text : Brix::Common::Library::XorScrambleString(text, true);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
