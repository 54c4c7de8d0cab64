#include "database/etl/operators/ImprintOnDiff.h"

#include <algorithm>

#include "database/duplicity/BasicBloomFilter.h"
#include "database/etl/operators/ValueDispatch.h"
#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CImprintOnDiff::CImprintOnDiff(std::shared_ptr<AbstractTable> source, DimensionKey dimension)
    : table(std::move(source)), descriptor(std::move(dimension))
{
}

bool CImprintOnDiff::AllColumnsPresent() const
{
    const std::vector<std::string> names = GetColumnNames(*table);
    for (const auto& column : descriptor.valueColumns)
        if (std::find(names.begin(), names.end(), column) == names.end())
            return false;
    return true;
}

void CImprintOnDiff::TakePositions()
{
    positions.clear();
    for (const auto& column : descriptor.valueColumns)
        positions.push_back(static_cast<std::uint64_t>(table->getColumnIndex(column)));
    valid = true;
}

std::uint32_t CImprintOnDiff::RowFingerprint(std::uint64_t row) const
{
    std::string text;
    for (const std::uint64_t column : positions)
    {
        if (table->isNullValue(column, row))
            continue;
        const std::int32_t code = table->getSurrogateValue(column, row);
        text +=
            VisitValueType(table->getColumnDescription(column, 0).dataType,
                           [&]<class T>() {
                               return dynamic_cast<const BaseDictionary<T>&>(*table->getDictionary(column, 0))
                                   .getStringForCode(code);
                           });
    }
    return DuplicityDetection::MurmurHash2(text.data(), text.size(), 0);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
