/*
 * Collects the logs of one plan run into five parallel lists, which grow together so that one
 * index reaches every part of a log.
 */
#include "database/etl/invoker/BRIXLogContainer.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CBRIXLogContainer::Append(const ETLUtils::CETLInternalLogItem& item)
{
    metadata.push_back(item.metadata);
    data.push_back(item.data);
    sourceIds.push_back(item.sourceId);
    csns.push_back(item.csn);
    idLookups.push_back(item.idLookups);
}

void CBRIXLogContainer::Fill(const std::vector<ETLUtils::CETLInternalLogItem>& items)
{
    // Counts the entries already held, so a second fill is reserved in full too: 3 held and 4 new
    // reserve 7.
    const std::size_t size = metadata.size() + items.size();
    metadata.reserve(size);
    data.reserve(size);
    sourceIds.reserve(size);
    csns.reserve(size);
    idLookups.reserve(size);
    for (const auto& item : items)
        Append(item);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
