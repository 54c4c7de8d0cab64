#pragma once
// What the engine's own parts share: the bound function table and the TLS
// library handle (null while the engine is not initialised).
struct PlatformLibrary;
namespace Shared::Library::OpenSSL
{
struct FunctionTable;
}

namespace Brix::Tls
{
const Shared::Library::OpenSSL::FunctionTable* BoundFunctions();
PlatformLibrary* BoundSslLibrary();
}  // namespace Brix::Tls
