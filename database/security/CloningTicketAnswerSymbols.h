#pragma once

#include <boost/bimap.hpp>

#include <cstdint>

#include "DataDefinition/Authentication/cloning_ticket_answer_proto.pb.h"

namespace Brix::Common::Database
{

/// Answers to cloning tickets and the identifiers of their texts, both ways.
/// The store keeps an answer as its identifier; audit details name it by the
/// identifier. `.left.at` and `.right.at` throw std::out_of_range
/// "bimap<>: invalid key" for a value outside the table.
using CloningTicketAnswerSymbolMap =
    boost::bimap<Brix::Common::DataDefinition::Authentication::CloningTicketAnswer, std::uint64_t>;

inline const CloningTicketAnswerSymbolMap& CloningTicketAnswerSymbols()
{
    namespace Answers = Brix::Common::DataDefinition::Authentication;
    static const CloningTicketAnswerSymbolMap map = []
    {
        CloningTicketAnswerSymbolMap made;
        const CloningTicketAnswerSymbolMap::value_type rows[] = {
            {Answers::SET_MASTER_WITH_HW_COLLISION_CREATE_NEW, 0x0710000000000795},
            {Answers::SET_MASTER_WITH_HW_COLLISION_RECOVER, 0x0710000000000796},
            {Answers::CLONING_PERFORMED_CREATE_COMPUTER, 0x0710000000000797},
            {Answers::NO_CLONING_SET_HW_UNRELIABLE, 0x0710000000000798},
            {Answers::NO_CLONING_REMAP_HW, 0x0710000000000799},
            {Answers::IS_MASTER, 0x07100000000008D0},
        };
        for (const auto& row : rows)
        {
            made.insert(row);
        }
        return made;
    }();
    return map;
}

}  // namespace Brix::Common::Database
