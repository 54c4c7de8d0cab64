#pragma once

#include <array>
#include <cstdint>

namespace Brix::Translator::Server
{

/// The identifiers of the server's own texts, in the order GetAllResourceIDs
/// reports them; generated from the language package's data file.
extern const std::array<std::uint64_t, 2697> kBuiltInResourceIds;

}  // namespace Brix::Translator::Server
