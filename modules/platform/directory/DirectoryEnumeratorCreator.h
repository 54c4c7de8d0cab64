#pragma once
// Registers the real directory enumerators with CreateDirectoryEnumerator.

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

/// From now on CreateDirectoryEnumerator hands out CUnixLdapEnumerator and
/// CUnixActiveDirectoryEnumerator. The object library
/// brix_platform_directory_creator does this while the program starts.
void RegisterDirectoryEnumerators();

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
