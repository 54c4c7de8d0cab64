#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/etl/plugins/ETLPlugin.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{

/// Keeps the base address of the detection-and-response console, taken from
/// the newest alert of each alert batch, under "orvath-last-link" in
/// tbl_key_value_pairs. Remembers what it wrote for as long as it lives, so a
/// console's address is written once.
class CLastOrvathLinkPlugin : public ETLPlugin
{
public:
    CLastOrvathLinkPlugin();

    /// For alert batches (162): writes the newest alert's base link when it
    /// differs from the last one, in a transaction of its own under the
    /// transaction retry rule. A failed write is not repeated for the same link.
    void OnFinishedProcessETLDataOne(IProcessCallbacks& callbacks, std::vector<CETLInternalLogItem>& items,
                                     LogType logType) override;

    /// The link without its detection path: everything before the first
    /// "/console/detection", the whole link when it has none.
    static std::string BaseLink(const std::string& link);

    static constexpr std::int32_t kAlertLogType = 162;
    static constexpr std::int32_t kOccurredSymbol = 3317;
    static constexpr std::int32_t kLinkSymbol = 3327;
    static constexpr const char* kKey = "orvath-last-link";

private:
    std::string lastLink;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
