#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel/interfaces/Logger.h"

namespace Brix::Kernel::ModuleHost
{

/// One renderer file of the configuration engine and the path it is served
/// under.
struct RendererFile
{
    std::string content;
    std::string path;
    bool operator==(const RendererFile&) const = default;
};

/// When `enabled`, only the listed paths (with slashes) are loaded.
struct RendererFileFilter
{
    bool enabled = false;
    std::set<std::string> paths;
};

/// Reads one resource of the configuration engine by number; throws a
/// standard exception when it cannot.
using ResourceReader = std::function<std::string(std::uint32_t id)>;

/// Reads the file list (resource 0: "path=id" lines separated by CR LF) and
/// appends every listed file that the filter lets through, in list order.
/// Bad lines are logged and skipped; throws std::runtime_error when the list
/// or a file cannot be read, and std::out_of_range for a path shorter than
/// its eight-character prefix.
void LoadConfigEngineRendererFiles(const ResourceReader& read, Products::Common::Brix::TraceLog::ILogger& log,
                                   std::vector<RendererFile>& files, const RendererFileFilter& filter);

/// Loads the file `id` names and appends it under its serving path.
void AddRendererFile(const ResourceReader& read, Products::Common::Brix::TraceLog::ILogger& log,
                     const std::string& path, const std::string& id, std::vector<RendererFile>& files);

}  // namespace Brix::Kernel::ModuleHost
