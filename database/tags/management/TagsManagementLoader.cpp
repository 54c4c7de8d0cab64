// Start-up of the tags management: which generation the key/value table asks
// for, loading it, and the migration of the block store into the index.

#include <spdlog/spdlog.h>

#include <stdexcept>

#include <boost/make_shared.hpp>

#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "database/tags/blockstore/Executor.h"
#include "database/tags/g2/TagsG2DataRow.h"
#include "database/tags/g2/interfaces/TagsG2DataMapper.h"
#include "database/tags/management/NullExecutor.h"
#include "database/tags/management/TagsManagement.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Runs a single start-up pass on the owner's own members. Load reads the validity flags and the
// mode, and the helpers then put executors into the owner and write the flags back. Every failure
// leaves as an exception and nothing is undone here, so the executors may be half set until
// CTagsManagement::Load catches it and resets them.
class CTagsManagement::Loader
{
public:
    Loader(CTagsManagement& owner, std::shared_ptr<spdlog::logger> logger)
        : m_owner(owner), m_logger(std::move(logger))
    {
    }

    void Load()
    {
        const std::string g1Value = GetValue("tags_data_valid_Gen1");
        // An empty flag counts as valid for Gen1 but not for Gen2. With both flags and the mode
        // empty, g1Valid is true and g2Valid false, so the last branch runs and migrates the block
        // store into the index.
        const bool g1Valid = g1Value.empty() || g1Value == "1";
        const bool g2Valid = GetValue("tags_data_valid_Gen2") == "1";
        if (!g1Valid && !g2Valid)
            throw std::runtime_error("CTagsManagement::Loader::Load: No valid data found.");
        const std::string mode = GetValue(kUseModeKey);
        // The mode is searched for case-sensitive substrings, so one value can hold both words:
        // with "mirror" and "Gen1" both generations load and the first answers queries, with
        // "mirror" alone the second does.
        const bool mirror = mode.find("mirror") != std::string::npos;
        const bool gen1 = mode.find("Gen1") != std::string::npos;
        if (mirror)
        {
            // The block store goes first because a migration in the next step then reuses this
            // executor as its source instead of loading the data a second time.
            LoadG1(g1Valid);
            LoadOrMigrateG2(g2Valid);
            if (!gen1)
                m_owner.m_useG2ForQueries = true;
        }
        else if (gen1)
        {
            LoadG1(g1Valid);
            // From here on writes reach the block store alone, so the index rows fall behind. The
            // cleared flag makes a later start that wants the index migrate again rather than load
            // old rows.
            SetDataValid("Gen2", false);
            m_owner.m_executorG2.reset();
        }
        else
        {
            SetDataValid("Gen1", false);
            // Must be null before the next call: MigrateG1IntoG2 takes whatever executor stands
            // here as its source and loads the block store itself only when there is none.
            m_owner.m_executorG1.reset();
            LoadOrMigrateG2(g2Valid);
            m_owner.m_useG2ForQueries = true;
        }
    }

private:
    std::string GetValue(const std::string& key) { return KeyValue().GetValue(key); }

    void SetDataValid(const char* generation, bool valid)
    {
        KeyValue().SetValue(std::string(kDataValidKeyPrefix) + generation, valid ? "1" : "0");
    }

    Brix::Common::Database::IKeyValueAccessMapper& KeyValue() const
    {
        if (!m_owner.m_keyValueMapper)
            throw std::runtime_error("CTagsManagement::Loader::Load: No key/value mapper set.");
        return *m_owner.m_keyValueMapper;
    }

    // Returns the executor only once its data is loaded, so an exception from Load leaves the
    // owner's member as it was. LoadG1 keeps the result, while a migration may use it just as a
    // temporary source.
    std::shared_ptr<CExecutor> LoadedG1()
    {
        if (!m_owner.m_g1Mapper)
            throw std::runtime_error("CTagsManagement::Loader::LoadG1: No mapper set.");
        auto executor = std::make_shared<CExecutor>(m_owner.m_g1Mapper);
        executor->Load();
        m_logger->info("CTagsManagement::Loader::LoadG1: Load done.");
        return executor;
    }

    void LoadG1(bool valid)
    {
        if (!valid)
            throw std::runtime_error("CTagsManagement::Loader::Load: G1 data is not valid.");
        m_owner.m_executorG1 = LoadedG1();
        m_logger->info("CTagsManagement::Loader::Load: Load G1 done. Real G1 Executor set.");
    }

    bool HasG2Mappers() const
    {
        return m_owner.m_g2Mapper && m_owner.m_hierarchy && m_owner.m_staff && m_owner.m_keyValueMapper;
    }

    void LoadOrMigrateG2(bool valid)
    {
        if (valid)
            LoadG2();
        else
            MigrateG1IntoG2();
    }

    void LoadG2()
    {
        if (!HasG2Mappers())
            throw std::runtime_error("CTagsManagement::Loader::LoadG2: Mappers not set.");
        // Unlike the block store, this executor is already in the owner while it loads; if Load
        // throws, the catch in CTagsManagement::Load takes it out again.
        m_owner.m_executorG2 = std::make_shared<TagsG2::TagsExecutorG1Iface>(
            m_owner.m_g2Mapper, m_owner.m_hierarchy, m_owner.m_staff);
        m_owner.m_executorG2->Load();
        m_logger->info("CTagsManagement::Loader::LoadG2: Load done. Real G2 Executor set.");
    }

    /// Deletes what an earlier second generation left in the table: it was
    /// marked invalid, and its rows would come back beside the migrated ones.
    void DropStaleG2Rows()
    {
        std::vector<TagsG2::TagsG2DataRow> rows;
        m_owner.m_g2Mapper->Read(rows);
        if (rows.empty())
            return;
        // A row written back without data is a deletion, so the keys just read are enough to clear
        // the table.
        for (auto& row : rows)
            row.data.reset();
        m_owner.m_g2Mapper->Write(rows);
        m_logger->info("CTagsManagement::Loader::MigrateG1IntoG2: Dropped {} rows of invalid G2 data.",
                       rows.size());
    }

    void MigrateG1IntoG2()
    {
        if (!HasG2Mappers())
            throw std::runtime_error("CTagsManagement::Loader::MigrateG1IntoG2: Mappers not set.");
        // The source serves the migration only when the first generation is
        // not kept loaded.
        std::shared_ptr<IExecutor> source = m_owner.m_executorG1;
        if (!source)
            source = LoadedG1();
        m_owner.m_executorG2 = std::make_shared<TagsG2::TagsExecutorG1Iface>(
            m_owner.m_g2Mapper, m_owner.m_hierarchy, m_owner.m_staff);
        // The index is built in full before the table is touched, so a source that cannot be
        // converted fails without any row being dropped.
        const auto index = TagsG2::BuildIndexFromG1(*source, *m_owner.m_hierarchy, *m_owner.m_staff);
        DropStaleG2Rows();
        m_owner.m_executorG2->RvarnAndSaveIndex(index);
        m_logger->info(
            "CTagsManagement::Loader::MigrateG1IntoG2: Loaded from G1 data. Real G2 Executor set.");
        // Set last: an exception in any step above leaves the flag unset, and a partly written
        // index is not taken for valid data.
        SetDataValid("Gen2", true);
    }

    CTagsManagement& m_owner;
    std::shared_ptr<spdlog::logger> m_logger;
};

void CTagsManagement::Load()
{
    if (m_keyValueMapper && m_keyValueMapper->GetValue(kOverrideLoadModeKey) == "no")
    {
        m_logger->info("Tags::CTagsManagement: Tags loading disabled.");
        return;
    }
    Loader loader(*this, m_logger);
    try
    {
        loader.Load();
    }
    catch (const std::exception& error)
    {
        m_logger->error("CTagsManagement::Load: Failed. {}. Using null executor.", error.what());
        // Replaces even a block store that did load. In mirror mode, for example, a failed
        // migration after a successful LoadG1 still ends with tags disabled, not with one
        // generation running alone.
        m_executorG1 = std::make_shared<CNullExecutor>(m_logger);
        m_executorG2.reset();
        m_useG2ForQueries = false;
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
