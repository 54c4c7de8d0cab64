#pragma once

#include <Poco/Util/ServerApplication.h>

#include <memory>
#include <string>
#include <vector>

namespace Products::Common::Brix::CrashDump
{
class ICrashDumpHandler;
}

namespace Brix::Kernel
{
class CCoreModule;
}

namespace Brix::Service
{

/// The server as a service: builds the install configuration, the trace log
/// and the status page, loads and starts the kernel, waits for SIGINT,
/// SIGQUIT or SIGTERM and stops the kernel again.
class CService : public Poco::Util::ServerApplication
{
public:
    explicit CService(Products::Common::Brix::CrashDump::ICrashDumpHandler* crashDumpHandler);

protected:
    /// Returns 0 after an orderly stop and 70 after a failure, which it
    /// reports as "Service run-time failed with: <reason>".
    int main(const std::vector<std::string>& arguments) override;

private:
    Products::Common::Brix::CrashDump::ICrashDumpHandler* m_crashDumpHandler;
};

/// The kernel's stop sequence: prepare, then stop once a second until the
/// kernel agrees or, after about five seconds, force it. Never throws.
void StopKernel(Brix::Kernel::CCoreModule& kernel);

}  // namespace Brix::Service
