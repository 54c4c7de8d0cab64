#pragma once

// The static groups fixture with the dynamic groups and templates store over
// the same hierarchy and change log. The admin reads, uses and writes the
// template object type, the reader only reads it; templates the tests place
// in the root group get access rows for them.

#include <memory>
#include <string>

#include "database/mappers/staticgroups/GroupevalManagementMapper.h"
#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"

namespace Brix::Testing
{

class CGroupevalMapperTest : public CStaticGroupsMapperTest
{
protected:
    using Groupeval = Brix::Database::Common::DAL::OdbcOtl::Server::CGroupevalManagementMapper;
    using CompositeFilter = Brix::Common::DataDefinition::Filter::CompositeFilter;
    using TimeFilter = Brix::Common::DataDefinition::Filter::TimeFilter;

    void SetUp() override;
    /// Restarts the hierarchy and makes a new store over it.
    void RestartAll();

    /// A filter on one symbol, with the uuids as its operand.
    static CompositeFilter Filter(std::int32_t symbol, const std::vector<std::string>& uuids = {});
    /// A template created by the admin and placed in the root group, so that
    /// the admin may use it; its identification.
    StaticObjectIdentification CreateTemplate(const std::string& name, const CompositeFilter& filter);
    /// Places the template in the root group and restarts, so that its
    /// access rows exist.
    void PlaceTemplate(const std::string& uuid);
    /// A dynamic group created by the admin.
    StaticObjectIdentification CreateGroup(const std::string& name, const std::string& parent,
                                           const std::string& groupTemplate);
    /// The identification with the guard the object has now.
    StaticObjectIdentification Current(const std::string& uuid);

    std::shared_ptr<Groupeval> m_groupeval;
};

}  // namespace Brix::Testing
