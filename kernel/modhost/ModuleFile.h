#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Brix::Kernel::ModuleHost
{

/// The name of a native module file in its directory.
inline constexpr const char* kModuleFileName = "zq000_64.dat";

/// Results of reading a module file.
inline constexpr std::uint32_t kModuleFileOk = 0;
inline constexpr std::uint32_t kModuleFileInvalid = 6000;
inline constexpr std::uint32_t kModuleFileWrongVersion = 6001;
inline constexpr std::uint32_t kModuleFileCannotOpen = 6002;
inline constexpr std::uint32_t kModuleFileNoMemory = 7002;

/// Whom module files must be signed by: the exported OpenPGP public key of
/// the root that certifies the signing key, and the signing key's User ID.
/// Both are installation settings.
struct ModuleTrust
{
    std::vector<std::uint8_t> rootKey;
    std::string signer;
};

/// A verified, descrambled and unpacked module image. The relocations are
/// offsets of 64-bit values in `code` that take the code address.
struct ModuleImage
{
    std::array<std::uint8_t, 264> information{};
    std::u16string version;
    std::uint32_t build = 0;
    std::uint32_t entryPoint = 0;
    std::uint32_t codeSize = 0;
    std::uint32_t readOnlySize = 0;
    std::uint32_t writableSize = 0;
    std::string name;
    std::vector<std::uint8_t> code;
    std::vector<std::uint32_t> relocations;
    std::vector<std::uint8_t> data;
};

/// Checks the signed file held in memory and reads its image from that same
/// copy: signature, header, information block and sections with their
/// CRCs, relocations. Nothing of a refused file is kept.
std::uint32_t ReadModuleFile(const std::vector<std::uint8_t>& file, const ModuleTrust& trust,
                             ModuleImage& image);

/// Reads "zq000_64.dat" of `directory` once into memory and checks it
/// (6002 when it cannot be read).
std::uint32_t LoadModuleFile(const std::string& directory, const ModuleTrust& trust, ModuleImage& image);

/// One section of a container to pack.
struct ModuleSectionInput
{
    std::string tag;
    std::vector<std::uint8_t> data;
    bool compress = false;
};

/// Packs an unsigned container: the information block's fields and the
/// sections, scrambled with key selector `keySelector`; the "NULL" header is
/// added. The result is the content to sign.
std::vector<std::uint8_t> PackModuleContainer(const ModuleImage& image,
                                              const std::vector<ModuleSectionInput>& sections,
                                              std::uint32_t keySelector);

}  // namespace Brix::Kernel::ModuleHost
