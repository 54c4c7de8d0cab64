#pragma once

#include <boost/uuid/uuid.hpp>
#include <string>

// Uuid texts that callers hand in, bound as the 16 raw bytes of a routine's
// raw[16] parameter.

namespace Brix::Database::Common::DAL::OdbcOtl
{
class COtlNocommitLobStream;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The uuid of a text of 32 hexadecimal digits (either case), optionally
/// with dashes after the 8th, 12th, 16th and 20th digit (all four or none)
/// and optionally in braces. Anything else throws a runtime error "Invalid
/// UUID string at position <p>: <reason>", p being the 0-based index of the
/// offending character (the text's length when it ends early) and the
/// reason one of "unexpected end of input", "hex digit expected", "dash
/// expected", "closing brace expected", "unexpected extra input".
boost::uuids::uuid ParseUuidText(const std::string& text);

/// Writes the uuid of the text as the stream's next raw[16] parameter.
void BindUuidText(COtlNocommitLobStream& stream, const std::string& text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
