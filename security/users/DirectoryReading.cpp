#include "security/users/DirectoryReading.h"

#include <stdexcept>

namespace Brix::Users::Server
{

void ReadDirectory(const DirectoryQuery&, const std::vector<std::wstring>&, const std::vector<std::wstring>&,
                   CDirectoryTree&)
{
    throw std::runtime_error("ReadDirectory: no directory enumerator is available");
}

}  // namespace Brix::Users::Server
