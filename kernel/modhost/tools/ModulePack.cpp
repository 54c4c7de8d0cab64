// Packs a module container for signing:
//   brix_modpack OUT NAME VERSION BUILD --scramble-key-table FILE
//                [--header-version N] [--break-crc]
// The container is scrambled with the installation's scramble key table (the
// table file an installation names), which the reader descrambles with. The
// code section holds opaque bytes derived from the name; the last two options
// make containers that readers must refuse.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "kernel/modhost/ModuleFile.h"
#include "pki/crypto/ScrambleKeyTable.h"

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
        std::cerr << "usage: brix_modpack OUT NAME VERSION BUILD --scramble-key-table FILE "
                     "[--header-version N] [--break-crc]\n";
        return 2;
    }
    int headerVersion = -1;
    bool breakCrc = false;
    std::shared_ptr<const Brix::Pki::CScrambleKeyTable> table;
    for (int i = 5; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--scramble-key-table") == 0 && i + 1 < argc)
        {
            std::ifstream in(argv[++i]);
            table = Brix::Pki::CScrambleKeyTable::Parse(
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        else if (std::strcmp(argv[i], "--header-version") == 0 && i + 1 < argc)
        {
            headerVersion = std::atoi(argv[++i]);
        }
        else if (std::strcmp(argv[i], "--break-crc") == 0)
        {
            breakCrc = true;
        }
    }
    if (!table)
    {
        std::cerr << "brix_modpack: a readable --scramble-key-table is required\n";
        return 2;
    }
    Brix::Pki::SetScrambleKeyTable(table);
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

    if (headerVersion >= 0)
    {
        container[kHeaderVersionOffset] = static_cast<std::uint8_t>(headerVersion);
    }
    if (breakCrc)
    {
        container[kHeaderCrcOffset] ^= 0xFF;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(container.data()),
              static_cast<std::streamsize>(container.size()));
    return out ? 0 : 1;
}
