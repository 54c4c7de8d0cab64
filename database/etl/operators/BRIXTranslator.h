#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/unordered_map.hpp>

#include "database/etl/resource/ETLResource.h"

namespace Brix::Common::Kernel
{
class ITranslator;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The "rid2string" resource of a plan run: the texts of resource
/// identifiers in every language of the run, fetched once per identifier.
class CBRIXTranslator final : public CETLResource
{
public:
    CBRIXTranslator(std::shared_ptr<Brix::Common::Kernel::ITranslator> translator,
                    std::vector<std::string> languageNames);

    /// Makes the cache hold the identifier's text in every language (once).
    void LoadTranslations(std::int64_t resourceId);

    std::shared_ptr<Brix::Common::Kernel::ITranslator> translator;
    /// Identifier -> (language index, text), one entry per language.
    boost::unordered_multimap<std::int64_t, std::pair<std::uint64_t, std::string>> texts;
    std::vector<std::string> languages;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
