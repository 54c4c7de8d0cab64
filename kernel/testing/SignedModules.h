#pragma once

#include <string>

namespace Brix::Testing
{

/// The signed stand-in module files that the build writes (the build step
/// brix_signed_modules): the public root key an installation trusts, the
/// signer name it expects, and the module files themselves.
std::string SignedModulesDirectory();
std::string SignedModulesRootKeyFile();
std::string SignedModulesSignerName();

/// Copies the signed stand-in module files into `modulesDirectory` (an
/// installation's updatable-modules directory): the loader at its top, every
/// other module in "<number>/". Throws std::filesystem::filesystem_error when
/// a file cannot be copied.
void InstallSignedModules(const std::string& modulesDirectory);

}  // namespace Brix::Testing
