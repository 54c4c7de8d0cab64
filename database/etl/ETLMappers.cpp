/*
 * Orders rows by sequence number and breaks ties by source id; both rows need their metadata set.
 */
#include "database/etl/ETLMappers.h"

namespace Brix::Common::Database
{

bool CSerializedRow::operator<(const CSerializedRow& other) const
{
    const auto mine = metadata->GetSequenceNo();
    const auto theirs = other.metadata->GetSequenceNo();
    return mine != theirs ? mine < theirs : sourceId < other.sourceId;
}

}  // namespace Brix::Common::Database
