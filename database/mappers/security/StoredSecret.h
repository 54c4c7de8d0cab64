#pragma once

#include <string>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The stored-secret scrambling of a text (raw bytes, same length) under
/// which the security store keeps secrets at rest; applying it twice gives
/// the text back, and the empty text stays empty.
std::string ScrambleText(const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
