#pragma once
// Helpers shared by the platform layer's file, directory, temporary-file and
// mapped-memory files.

#include "infrastructure/platform/Files.h"

#include <string>

struct stat;

namespace Brix::Platform
{
/// The prefix of paths that name an open descriptor.
constexpr const char kDescriptorPrefix[] = "/dev/fd/";

/// The path of the last file opened, named by the mapped-memory trace.
void RecordLastOpenedPath(const char* path);
std::string LastOpenedPath();

/// "/dev/fd/" followed by a decimal digit names that descriptor.
bool ParseDescriptorPath(const char* path, int* descriptor);

/// File information with Windows file times and attribute bits.
void FillInformation(const struct stat& status, bool symbolicLink, PlatformFileInformation* information);

/// Information of a path, following a final symbolic link (a link whose
/// target is missing is reported as the link itself).
int InformationOfPath(const char* path, PlatformFileInformation* information, bool markLinks);
}  // namespace Brix::Platform
