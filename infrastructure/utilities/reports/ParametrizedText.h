#pragma once
// Parametrised texts of report columns: a four-character opening mark, a body
// of ";"-separated parts (the message identifier, then its arguments; "\"
// escapes the next character, "#" marks a part whose resource text is to be
// inserted) and a one-character closing mark.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "kernel/interfaces/Translator.h"

namespace Brix::Common::Reports
{

/// Localised texts of one localisation run by resource identifier, after
/// the product and server names were put in.
using CLocalizedTextCache = std::unordered_map<std::int64_t, std::string>;

/// The finished sentence of a parametrised text. Throws "Invalid
/// parameterized string format" for fewer than five characters,
/// "Parametrized string is incorrectly escaped" for a trailing backslash,
/// boost::bad_lexical_cast for an identifier that is no number, and the
/// translator's exceptions.
std::string FormatParametrizedString(const std::shared_ptr<Kernel::ITranslator>& translator,
                                     const std::string& language, CLocalizedTextCache& cache,
                                     const std::string& productName, const std::string& serverName,
                                     const std::string& text);

/// The localised text of the resource identifier in a marked part, with the
/// first "{productname}" and then the first "{servername}" replaced; cached.
std::string ResolveResourceReference(const std::shared_ptr<Kernel::ITranslator>& translator,
                                     const std::string& language, CLocalizedTextCache& cache,
                                     const std::string& productName, const std::string& serverName,
                                     const std::string& part);

}  // namespace Brix::Common::Reports
