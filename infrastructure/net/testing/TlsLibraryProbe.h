#pragma once
// Whether the process-wide OpenSSL binding is bound, for tests of the code
// that holds references on it.

namespace Brix::Testing
{
/// True while some user holds the binding: a new user then joins it without
/// loading anything, so even a missing library name does not stop it.
bool TlsLibraryBound();
}  // namespace Brix::Testing
