#pragma once

#include <string>
#include <vector>

#include "kernel/modhost/NativeModule.h"

namespace Brix::Kernel::ModuleHost::StandIn
{

/// The entry function of the in-process push backend: it keeps topics and
/// subscriptions in the process and delivers a publication to every
/// subscriber of its topic on the publishing thread.
std::uint32_t PushBackendEntry(std::uint32_t command, NativeWord, NativeWord, NativeWord, NativeWord,
                               NativeWord, NativeWord, NativeWord);

/// What the backend's broker side does: hands a message or a push token to
/// the registered client. False when no client is registered.
bool DeliverMessage(const std::string& text, const std::string& bytes);
bool DeliverToken(const std::string& token);

/// The last configuration block received, as bytes.
std::vector<char> LastConfiguration();

/// Makes every later call of `command` answer `status` (0 restores it).
void FailCommand(std::uint32_t command, std::uint32_t status);

}  // namespace Brix::Kernel::ModuleHost::StandIn
