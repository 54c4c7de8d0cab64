#pragma once

#include <cstddef>

namespace Brix::Common::Library
{

/// Writes the User-Agent text (what follows "User-Agent: ") into `buffer`
/// of `size` bytes, NUL-terminated: "<product>/<version> (<application>;
/// <further>...)" with the non-empty further texts. The variant sent through
/// a proxy (`proxy` true) leaves the further texts out, so nothing but the
/// product reaches a third party. A text that does not fit is cut; false
/// then, and for a null or empty buffer.
bool BuildUserAgent(char* buffer, std::size_t size, const char* product, const char* version,
                    const char* application, const char* further1, const char* further2, const char* further3,
                    const char* further4, const char* further5, const char* further6, bool proxy);

}  // namespace Brix::Common::Library
