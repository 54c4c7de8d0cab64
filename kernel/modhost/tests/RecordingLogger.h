/*
 * Turns each write into one string in a public vector, so a test can compare the whole logged
 * output at once.
 */
#pragma once

#include <string>
#include <vector>

#include "kernel/interfaces/Logger.h"

namespace Brix::Kernel::ModuleHost
{

/// Keeps every written line as "<level> <text>".
class CRecordingLogger : public Products::Common::Brix::TraceLog::ILogger
{
public:
    void Write(const std::string& text, int level, const std::string& name) override
    {
        Write(text, level, name, false);
    }
    // The name and the flag are dropped: text "x" at level 4 is kept as "4 x".
    void Write(const std::string& text, int level, const std::string&, bool) override
    {
        lines.push_back(std::to_string(level) + " " + text);
    }
    int GetLevel() const override { return 0; }
    void Flush() override {}
    Counters GetCounters() const override { return {}; }

    std::vector<std::string> lines;
};

}  // namespace Brix::Kernel::ModuleHost
