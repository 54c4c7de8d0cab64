/*
 * Finds out whether the OpenSSL binding is already held by trying to join it under library names
 * that cannot be loaded.
 */
#include "infrastructure/net/testing/TlsLibraryProbe.h"

#include "infrastructure/openssl/OpenSslInitializer.h"

#include <memory>

namespace Brix::Testing
{
bool TlsLibraryBound()
{
    using Shared::Library::OpenSSL::Initializer;
    constexpr const char* kMissingLibrary = "/nonexistent/libcrypto-brix.so";
    Initializer::SetLibraryNames(kMissingLibrary, kMissingLibrary);
    std::unique_ptr<Initializer> probe;
    const int code = Initializer::Create(probe, nullptr, nullptr, nullptr);
    probe.reset();
    // Removes the fake names so no later Create tries them.
    Initializer::SetLibraryNames(nullptr, nullptr);
    return code == 0;
}
}  // namespace Brix::Testing
