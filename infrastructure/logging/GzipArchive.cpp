/*
 * Streams a file through zlib in blocks of up to 8 KiB and, once both files are open, ends by
 * removing one of them: the source after full success, otherwise the archive.
 */
#include "infrastructure/logging/GzipArchive.h"

#include <cstdio>
#include <fstream>

#include <zlib.h>

namespace Brix::Common::TraceLog
{

void CompressRotatedFile(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    if (!input.is_open())
    {
        return;
    }
    const std::string archive = path + ".gz";
    gzFile output = gzopen(archive.c_str(), "wb");
    if (output == nullptr)
    {
        return;
    }
    bool ok = true;
    char block[8192];
    while (input)
    {
        input.read(block, sizeof(block));
        const auto count = static_cast<unsigned>(input.gcount());
        if (count > 0 && gzwrite(output, block, count) != static_cast<int>(count))
        {
            ok = false;
            break;
        }
    }
    if (input.bad())
    {
        ok = false;
    }
    // gzclose writes out what zlib still buffers, so a full disk may show only here; the source
    // must stay until this result is known.
    if (gzclose(output) != Z_OK)
    {
        ok = false;
    }
    input.close();
    std::remove(ok ? path.c_str() : archive.c_str());
}

}  // namespace Brix::Common::TraceLog
