/*
 * Locates the module files that the build signed and copies them into a test installation. The key
 * file, signer name and modules come from one directory, so they belong together.
 */
#include "kernel/testing/SignedModules.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace Brix::Testing
{

std::string SignedModulesDirectory()
{
    return BRIX_SIGNED_MODULES_DIR;
}

std::string SignedModulesRootKeyFile()
{
    return SignedModulesDirectory() + "/root.pub";
}

std::string SignedModulesSignerName()
{
    std::ifstream file(SignedModulesDirectory() + "/signer.txt", std::ios::binary);
    // Takes the file byte for byte, so a line end in it would become part of the name.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void InstallSignedModules(const std::string& modulesDirectory)
{
    std::filesystem::create_directories(modulesDirectory);
    // Overwriting lets a test install again over an earlier copy; files that are only in the
    // target stay.
    std::filesystem::copy(
        SignedModulesDirectory() + "/Modules", modulesDirectory,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace Brix::Testing
