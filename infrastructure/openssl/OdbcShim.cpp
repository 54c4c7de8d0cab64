#include "infrastructure/openssl/OdbcShim.h"

#include "infrastructure/openssl/LazyLibrary.h"

namespace Brix::Binding
{
namespace
{
// One candidate: the loader completes it with ".so" and, when the dynamic
// loader does not find that, searches the library directories, where the
// versioned file names of the driver manager match as well.
constexpr const char* kOdbcCandidates[] = {"libodbc", nullptr};
constinit CLazyLibrary g_odbcLibrary{kOdbcCandidates};
}  // namespace

CLazyLibrary& OdbcLibrary() noexcept
{
    return g_odbcLibrary;
}
}  // namespace Brix::Binding
