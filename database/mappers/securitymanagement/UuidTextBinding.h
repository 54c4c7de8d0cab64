#pragma once

#include <string>

class otl_nocommit_stream;

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Writes the 16 bytes of a uuid text (optional braces, dashes all or none)
/// into the stream's next raw[16] variable. A malformed text, the empty one
/// included, throws "Invalid UUID string at position <n>: <reason>".
void BindUuidText(otl_nocommit_stream& stream, const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
