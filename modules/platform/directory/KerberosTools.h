#pragma once
// `kinit` and `kdestroy` as the directory enumerators run them: the password
// only on the standard input of `kinit`, the credential cache chosen by the
// environment the caller builds.

#include <string>
#include <vector>

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

/// Runs `kinit <principal>` with `password` and a line feed on its standard
/// input. Throws CLocalizedException 88 when it is not on PATH; a
/// std::runtime_error `<prefix>Executing 'kinit' failed` when it ended through
/// a signal or was killed at the time-out; CLocalizedException 90 with
/// `<prefix>'kinit' failed with N, stdout:\n...stderr:\n...` for an exit code
/// other than 0.
void RunKinit(const std::string& errorPrefix, const std::string& principal, const std::string& password,
              const std::vector<std::string>& environment);

/// Runs `klist -s`; true when the cache holds a valid ticket. Throws as
/// RunKinit for a missing tool and `<prefix>Executing 'klist' failed`.
bool HasValidTicket(const std::string& errorPrefix, const std::vector<std::string>& environment);

/// Runs `kdestroy`; every failure is swallowed.
void RunKdestroy(const std::vector<std::string>& environment) noexcept;

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
