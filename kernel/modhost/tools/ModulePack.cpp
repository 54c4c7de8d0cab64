// Packs a module container for signing:
//   brix_modpack OUT NAME VERSION BUILD [--header-version N] [--break-crc]
// The code section holds opaque bytes derived from the name; the two options
// make containers that readers must refuse.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "kernel/modhost/ModuleFile.h"

namespace
{

constexpr std::uint32_t kPageSize = 4096;
constexpr std::uint32_t kKeySelector = 3;
constexpr std::size_t kHeaderVersionOffset = 256 + 4;
constexpr std::size_t kHeaderCrcOffset = 256 + 24;

}  // namespace

int main(int argc, char** argv)
{
    using namespace Brix::Kernel::ModuleHost;
    if (argc < 5)
    {
        std::cerr << "usage: brix_modpack OUT NAME VERSION BUILD [--header-version N] [--break-crc]\n";
        return 2;
    }
    ModuleImage image;
    image.name = argv[2];
    const std::string version = argv[3];
    image.version.assign(version.begin(), version.end());
    image.build = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    image.codeSize = kPageSize;
    image.readOnlySize = kPageSize;
    image.writableSize = kPageSize;

    std::vector<std::uint8_t> code(kPageSize / 2);
    for (std::size_t i = 0; i < code.size(); ++i)
    {
        code[i] = static_cast<std::uint8_t>(image.name[i % image.name.size()] ^ i);
    }
    std::vector<std::uint8_t> relocations{16, 0, 0, 0};
    const std::string data = "module " + image.name;
    auto container = PackModuleContainer(
        image,
        {{"CODE", code, true}, {"RELO", relocations, false}, {"DATA", {data.begin(), data.end()}, false}},
        kKeySelector);

    for (int i = 5; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--header-version") == 0 && i + 1 < argc)
        {
            container[kHeaderVersionOffset] = static_cast<std::uint8_t>(std::atoi(argv[++i]));
        }
        else if (std::strcmp(argv[i], "--break-crc") == 0)
        {
            container[kHeaderCrcOffset] ^= 0xFF;
        }
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(container.data()),
              static_cast<std::streamsize>(container.size()));
    return out ? 0 : 1;
}
