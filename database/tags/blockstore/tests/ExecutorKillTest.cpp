// Crash safety of the tag store with real kills: a child process sets tags
// on the test database, acknowledges every finished call in a file it syncs,
// and compacts until it is killed with SIGKILL, either by the store phase's
// step hook at a chosen step or by this process at a random moment while
// another thread of the child keeps setting tags. Afterwards a new executor
// loads the database and must answer exactly the acknowledged tags (a call
// under way at the kill may or may not have happened), and a compaction with
// the eviction that follows must leave no block that no metadata record lists.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "database/tags/blockstore/tests/ExecutorDatabase.h"

namespace
{

namespace Tags = Brix::Common::DataDefinition::Tags;
using Brix::Database::Common::DAL::OdbcOtl::Server::CExecutor;
using Brix::Database::Common::DAL::OdbcOtl::Server::kBlockSize;
using Brix::Testing::AllOfTags;
using Brix::Testing::CExecutorDatabase;
using Names = CExecutor::Names;
using Model = std::map<std::string, std::set<std::string>>;

/// One call: Set ('S') or UnSet ('U') of a tag for objects, or the removal
/// ('R') of objects (the tag is then "-").
struct Call
{
    char kind = 'S';
    std::string tag;
    Names names;

    std::string Line() const
    {
        std::string line = std::string(1, kind) + " " + tag;
        for (const auto& name : names)
            line += " " + name;
        return line;
    }
    static Call Parse(const std::string& line)
    {
        std::istringstream in(line.substr(2));
        Call call;
        call.kind = line[0];
        in >> call.tag;
        for (std::string name; in >> name;)
            call.names.push_back(name);
        return call;
    }
    void Run(CExecutor& executor) const
    {
        if (kind == 'S')
            executor.Set(tag, names);
        else if (kind == 'U')
            executor.UnSet(tag, names);
        else
            executor.RemoveAttributes(names);
    }
    void Apply(Model& model) const
    {
        if (kind == 'R')
        {
            // The tags stay, even when no object is left with them.
            for (auto& [name, objects] : model)
                for (const auto& removed : names)
                    objects.erase(removed);
            return;
        }
        for (const auto& name : names)
        {
            if (kind == 'S')
                model[tag].insert(name);
            else
                model[tag].erase(name);
        }
        if (model[tag].empty() && kind == 'U')
            model.erase(tag);
        else if (kind == 'S')
            model[tag];
    }
};

/// The child's journal of calls: "B <call>" before a call, "A <call>" after
/// it returned, each line synced to the disk before the child goes on.
class CAcknowledgements
{
public:
    explicit CAcknowledgements(const std::string& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600))
    {
    }
    void Write(char mark, const Call& call)
    {
        const std::string line = std::string(1, mark) + " " + call.Line() + "\n";
        if (::write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            ::fsync(m_fd) != 0)
            ::_exit(4);
    }

private:
    int m_fd;
};

/// What the acknowledgements say: the model of the acknowledged calls and the
/// call, if any, that was under way at the kill.
struct Acknowledged
{
    Model model;
    std::optional<Call> underWay;
};
Acknowledged ReadAcknowledgements(const std::string& path)
{
    Acknowledged result;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        const Call call = Call::Parse(line.substr(2));
        if (line[0] == 'B')
        {
            result.underWay = call;
        }
        else
        {
            call.Apply(result.model);
            result.underWay.reset();
        }
    }
    return result;
}

Model Answers(CExecutor& executor, const Model& expected)
{
    Names tags;
    executor.GetTagNames(tags);
    Model model;
    for (const auto& tag : tags)
    {
        const auto objects = executor.Query(AllOfTags(Names{tag}));
        model[tag] = {objects.begin(), objects.end()};
    }
    // The tags of objects must say the same.
    std::set<std::string> objects;
    for (const auto& [tag, names] : expected)
        objects.insert(names.begin(), names.end());
    for (const auto& [object, text] : executor.GetTagsOfAttributes({objects.begin(), objects.end()}, true))
    {
        std::stringstream in(text);
        for (std::string tag; std::getline(in, tag, ',');)
            EXPECT_TRUE(model[tag].count(object)) << object << " listed with " << tag;
    }
    return model;
}

/// Which load case the database holds: the stored epoch minus the newest
/// snapshot's epoch (0 without a snapshot).
std::uint64_t EpochLead()
{
    Tags::ActivePassiveHeader header;
    bool found = false;
    auto mapper = CExecutorDatabase::Mapper();
    mapper->LoadActivePassiveTable(header, found);
    std::vector<Tags::MetadataHeader> records;
    std::vector<std::uint8_t> buffer(kBlockSize);
    mapper->LoadMetadata(kBlockSize, buffer.data(), records);
    if (!found || records.empty())
        return 0;
    std::uint64_t newest = 0;
    for (const auto& record : records)
        newest = std::max<std::uint64_t>(newest, record.epoch());
    return header.epoch() - newest;
}

/// Every stored block is listed by a metadata record.
void ExpectNoUnlistedBlocks()
{
    std::vector<Tags::MetadataHeader> records;
    std::vector<std::uint8_t> buffer(kBlockSize);
    CExecutorDatabase::Mapper()->LoadMetadata(kBlockSize, buffer.data(), records);
    std::set<long long> listed;
    for (const auto& record : records)
    {
        listed.insert(record.blob_list().begin(), record.blob_list().end());
        listed.insert(record.dictionary_list().begin(), record.dictionary_list().end());
    }
    for (const long long id : CExecutorDatabase::StoredBlockIds())
        EXPECT_TRUE(listed.count(id)) << "block " << id << " is listed by no metadata record";
}

class ExecutorKillTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { CExecutorDatabase::Open(); }
    static void TearDownTestSuite() { CExecutorDatabase::Close(); }
    void SetUp() override
    {
        CExecutorDatabase::Clear();
        m_acknowledgements = (std::filesystem::temp_directory_path() /
                              ("brix-tags-kill-" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    }
    void TearDown() override { std::filesystem::remove(m_acknowledgements); }

    /// Runs body in a child process with a pool of its own and waits until
    /// it is gone; killer, when given, runs in this process meanwhile with
    /// the child's pid and the read end of a pipe the child may write to.
    template <class Body, class Killer>
    void RunChild(const Body& body, const Killer& killer)
    {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        CExecutorDatabase::ClosePool();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(pipeEnds[0]);
            CExecutorDatabase::OpenPool();
            try
            {
                body(pipeEnds[1]);
            }
            catch (...)
            {
                ::_exit(2);
            }
            ::_exit(3);
        }
        ::close(pipeEnds[1]);
        killer(child, pipeEnds[0]);
        ::close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        CExecutorDatabase::OpenPool();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child ended otherwise, status " << status;
    }

    /// Loads the database as left by the kill and checks it against the
    /// acknowledgements, then compacts, evicts and checks again.
    void CheckAfterKill()
    {
        const Acknowledged acknowledged = ReadAcknowledgements(m_acknowledgements);
        m_leads.insert(EpochLead());
        auto loaded = CExecutorDatabase::Loaded();
        const Model answers = Answers(*loaded, acknowledged.model);
        Model withCall = acknowledged.model;
        if (acknowledged.underWay)
            acknowledged.underWay->Apply(withCall);
        EXPECT_TRUE(answers == acknowledged.model || answers == withCall) << "the load lost or invented tags";
        loaded->CompactAsync();
        loaded->DropEvictedBlocks();
        ExpectNoUnlistedBlocks();
        EXPECT_EQ(Answers(*CExecutorDatabase::Loaded(), answers), answers);
    }

    std::string m_acknowledgements;
    std::set<std::uint64_t> m_leads;
};

/// The known tag set of the step runs: four tags over twelve objects, some
/// taken away again.
std::vector<Call> KnownCalls(int round)
{
    std::vector<Call> calls;
    for (int i = 0; i < 12; ++i)
        calls.push_back(
            {'S', "tag" + std::to_string(i % 4), {"obj" + std::to_string(i), "obj" + std::to_string(round)}});
    calls.push_back({'U', "tag1", {"obj5"}});
    calls.push_back({'U', "tag3", {"obj3", "obj7", "obj11", "obj" + std::to_string(round)}});
    return calls;
}

TEST_F(ExecutorKillTest, KilledAtEveryStepOfTheStorePhaseLosesNoAcknowledgedTag)
{
    struct Kill
    {
        CExecutor::StoreStep step;
        int occurrence;
    };
    const std::vector<Kill> kills = {
        {CExecutor::StoreStep::TablesSwitched, 1},   {CExecutor::StoreStep::BlockStored, 1},
        {CExecutor::StoreStep::BlockStored, 2},      {CExecutor::StoreStep::MetadataStored, 1},
        {CExecutor::StoreStep::PassiveTruncated, 1}, {CExecutor::StoreStep::AttributesDeleted, 1},
    };
    for (std::size_t k = 0; k < kills.size(); ++k)
    {
        SCOPED_TRACE(k);
        CExecutorDatabase::Clear();
        const Kill kill = kills[k];
        RunChild(
            [&](int)
            {
                CAcknowledgements acknowledgements(m_acknowledgements);
                auto executor = CExecutorDatabase::Loaded();
                const auto calls = KnownCalls(static_cast<int>(k));
                // Half before a first, complete compaction, half in its journal.
                for (std::size_t c = 0; c < calls.size(); ++c)
                {
                    if (c == calls.size() / 2)
                        executor->CompactAsync();
                    acknowledgements.Write('B', calls[c]);
                    calls[c].Run(*executor);
                    acknowledgements.Write('A', calls[c]);
                }
                const Call removal{'R', "-", {"obj0"}};
                acknowledgements.Write('B', removal);
                removal.Run(*executor);
                acknowledgements.Write('A', removal);
                int seen = 0;
                CExecutor::SetStoreStepHook(
                    [&](CExecutor::StoreStep step)
                    {
                        if (step == kill.step && ++seen == kill.occurrence)
                            ::kill(::getpid(), SIGKILL);
                    });
                executor->CompactAsync();
            },
            [](pid_t, int) {});
        CheckAfterKill();
    }
    // Both interrupted-compaction cases of the load occurred.
    EXPECT_TRUE(m_leads.count(1)) << "no load found the snapshot stored";
    EXPECT_TRUE(m_leads.count(2)) << "no load found the tables switched without a snapshot";
}

TEST_F(ExecutorKillTest, KilledAtRandomWhileCompactingUnderConcurrentSetsLosesNoAcknowledgedTag)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        CExecutorDatabase::Clear();
        const int delayMs = std::uniform_int_distribution<int>(5, 250)(random);
        RunChild(
            [&](int ready)
            {
                CAcknowledgements acknowledgements(m_acknowledgements);
                auto executor = CExecutorDatabase::Loaded();
                for (const Call& call : KnownCalls(round))
                {
                    acknowledgements.Write('B', call);
                    call.Run(*executor);
                    acknowledgements.Write('A', call);
                }
                std::thread setter(
                    [&]
                    {
                        for (int i = 0;; ++i)
                        {
                            const std::string tag = "live" + std::to_string(i % 5);
                            const Call call = i % 4 == 3 ? Call{'U', tag, {"n" + std::to_string(i - 5)}}
                                                         : Call{'S', tag, {"n" + std::to_string(i)}};
                            acknowledgements.Write('B', call);
                            call.Run(*executor);
                            acknowledgements.Write('A', call);
                        }
                    });
                const char byte = 1;
                if (::write(ready, &byte, 1) != 1)
                    ::_exit(5);
                for (;;)
                {
                    executor->CompactAsync();
                    executor->DropEvictedBlocks();
                }
            },
            [&](pid_t child, int ready)
            {
                char byte = 0;
                ASSERT_EQ(::read(ready, &byte, 1), 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                ::kill(child, SIGKILL);
            });
        CheckAfterKill();
    }
}

}  // namespace
