#pragma once

#include <memory>
#include <string>

#include "kernel/interfaces/Logger.h"

namespace spdlog
{
class logger;
}

namespace Products::Common::Brix::TraceLog
{

/// ILogger over one shared trace logger: lines below the current trace-log
/// level are dropped unless forced, and the wrapped logger's own level
/// applies on top.
class SpdLogAdapter : public ILogger
{
public:
    /// Throws std::invalid_argument for an empty logger.
    explicit SpdLogAdapter(std::shared_ptr<spdlog::logger> logger);

    void Write(const std::string& text, int level, const std::string& loggerName) override;
    void Write(const std::string& text, int level, const std::string& loggerName, bool force) override;
    int GetLevel() const override;
    void Flush() override {}
    Counters GetCounters() const override { return {}; }

private:
    std::shared_ptr<spdlog::logger> m_logger;
};

}  // namespace Products::Common::Brix::TraceLog
