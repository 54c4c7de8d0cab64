// Registers the real directory enumerators while the program starts; linked
// into the server program as objects so that nothing has to reference it.
#include "modules/platform/directory/DirectoryEnumeratorCreator.h"

namespace
{

[[maybe_unused]] const bool g_registered =
    (Brix::Common::Library::ActiveDirectory::Platform::Unix::RegisterDirectoryEnumerators(), true);

}  // namespace
