#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/modhost/NativeModule.h"

namespace Brix::Kernel::ModuleHost::StandIn
{

/// The in-process implementation named by a verified module image (its
/// module name), or null for a name no stand-in has.
EntryFunction EntryForModule(const std::string& name);

/// The commands every stand-in answers the same way: module information
/// from the image that its module handle points to, take-over, still
/// current, update finished (recorded) and the load record (the module's
/// name, build and where its image lies). 7000 for any other command.
std::uint32_t AnswerCommonCommand(std::uint32_t command, NativeWord a1, NativeWord a2, NativeWord a3,
                                  NativeWord a4, NativeWord a5, NativeWord a6, NativeWord a7);

/// (module name, reloaded numbers) of every update-finished notice received.
std::vector<std::pair<std::string, std::vector<std::uint32_t>>> UpdateNotices();
void ClearUpdateNotices();

}  // namespace Brix::Kernel::ModuleHost::StandIn
