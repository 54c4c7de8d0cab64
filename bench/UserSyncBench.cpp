// One directory synchronisation of BRIX_BENCH_PERSONS persons (1,000) in
// twenty containers from a throw-away slapd into the test database
// (BRIX_TEST_ODBC), through the users module on its test kernel, against the
// bare `ldapsearch` runs of the same two searches (persons, then
// containers) in the same run. Each of BRIX_BENCH_ROUNDS rounds (3) stores
// the tree below a new, empty user group, which is removed afterwards
// outside the timing. Reports the synchronisation's time, the searches' time,
// "vs_ldapsearch", the first divided by the second, and the time of the same
// searches through the directory enumerator alone ("enumerator_s"), which
// tells the directory read from the tree and the store.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchTraceLog.h"
#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/integrations/PlatformFactories.h"
#include "infrastructure/utilities/integrations/directory/ActiveDirectoryEnumerator.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Users.h"
#include "messages/logs/EventLogReceived.h"
#include "modules/platform/directory/testing/SlapdFixture.h"
#include "security/users/testing/UsersKernel.h"

// Serves a generated LDIF tree from a slapd fixture and reads it three ways in each round: by
// child ldapsearch processes, by the directory enumerator in this process, and by a full
// synchronisation through the users kernel. CBench owns the slapd, the kernel and the password
// file for the whole benchmark, so its rounds share one directory and one kernel. A round calls
// CreateTarget, Search, Enumerate, Synchronize and RemoveTarget in that order. Only Synchronize
// supplies the iteration time; the other two readings end up in counters.
extern char** environ;

namespace
{

using Brix::Testing::CSlapdFixture;
using Brix::Testing::CUsersKernel;
using Clock = std::chrono::steady_clock;

constexpr const char* kContainer = "ou=Staff,dc=example,dc=test";
constexpr const char* kPersonsFilter = "(objectClass=inetOrgPerson)";
// Staff itself matches too, because the subtree scope includes its base: the search finds 21
// units, Staff and the 20 teams.
constexpr const char* kNodesFilter = "(objectClass=organizationalUnit)";
constexpr int kContainers = 20;
constexpr std::int64_t kFinishedStatus = 30;
// Key under which a status record's symbol container holds the status that Finished compares with
// kFinishedStatus.
constexpr std::int32_t kStatusSymbol = 886;

// An unset or empty variable gives the fallback. Other text goes through atoi, which reads leading
// digits: "12x" gives 12.
int Parameter(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

void EnsureLogging()
{
    // The library may enter the benchmark function more than once in a process; the flag keeps the
    // trace log from being started again.
    static bool done = false;
    if (done)
        return;
    done = true;
    Brix::Bench::StartTraceLog("brix-usersync-bench-trace.log");
}

// Writes the suffix, Staff, the teams and then the persons, so that each entry follows its parent,
// which must exist before a child can be added. The empty line after each entry is LDIF's record
// separator.
std::string Tree(int persons)
{
    std::ostringstream ldif;
    ldif << "dn: dc=example,dc=test\nobjectClass: dcObject\nobjectClass: organization\ndc: example\no: "
            "Example\n\n"
         << "dn: " << kContainer << "\nobjectClass: organizationalUnit\nou: Staff\n\n";
    for (int team = 0; team < kContainers; ++team)
    {
        ldif << "dn: ou=Team" << team << "," << kContainer << "\nobjectClass: organizationalUnit\nou: Team"
             << team << "\ndescription: Team " << team << "\n\n";
    }
    for (int person = 0; person < persons; ++person)
    {
        // Persons are dealt out in turn: person 27 goes to Team7 (27 % 20) with telephone number
        // 1027. Both % and + bind tighter than <<, so the sums need no parentheses.
        ldif << "dn: cn=Person" << person << ",ou=Team" << person % kContainers << "," << kContainer
             << "\nobjectClass: inetOrgPerson\ncn: Person" << person << "\nsn: P\nuid: S-" << person
             << "\ntitle: worker\ntelephoneNumber: " << 1000 + person << "\n\n";
    }
    return ldif.str();
}

// Runs the tool with the argument vector, its output thrown away; fails
// unless it exits with 0.
void Run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    // The pointers refer into the caller's strings, which outlive the call; the cast only
    // satisfies the char* signature of posix_spawnp.
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected; the tool's error messages still reach the benchmark's
    // own standard error.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order of the tests matters: after a failed spawn there is no child to wait for, and
    // WEXITSTATUS has a meaning only once WIFEXITED holds.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("ldapsearch failed");
}

class CBench
{
public:
    explicit CBench(int persons) : slapd(Tree(persons))
    {
        kernel.Start();
        passwordFile = slapd.GetDirectory() + "/bench-password";
        // No newline is written, because ldapsearch -y takes the whole file content as the
        // password. The temporary stream closes at the end of the statement, so the content is on
        // file before a search reads it.
        std::ofstream(passwordFile) << CSlapdFixture::kAdminPassword;
        chmod(passwordFile.c_str(), 0600);
    }

    // The two searches of a synchronisation run, with the attributes it
    // asks for.
    void Search() const
    {
        // Ends before the filter, because ldapsearch expects the filter and then the attribute
        // names after its options.
        const std::vector<std::string> common{
            "ldapsearch", "-LLL",       "-x", "-H",       slapd.GetUrl(), "-D", CSlapdFixture::kAdminDn,
            "-y",         passwordFile, "-b", kContainer, "-s",           "sub"};
        auto persons = common;
        persons.insert(persons.end(), {kPersonsFilter, "cn", "telephoneNumber", "title", "uid"});
        Run(persons);
        auto nodes = common;
        nodes.insert(nodes.end(), {kNodesFilter, "cn", "description", "ou", "telephoneNumber", "uid"});
        Run(nodes);
    }

    // The same two searches through the directory enumerator alone, as a
    // synchronisation reads them, without building or storing the tree.
    void Enumerate() const
    {
        using Brix::Common::Library::DecodeUtf8ToWide;
        // Created within the measured span, so its construction counts towards the enumerator's
        // time.
        auto enumerator = Brix::Common::Library::CreateDirectoryEnumerator(
            DecodeUtf8ToWide(CSlapdFixture::kAdminDn), DecodeUtf8ToWide(CSlapdFixture::kAdminPassword),
            DecodeUtf8ToWide(slapd.GetServer()), DecodeUtf8ToWide(kContainer), true, true, true, L"", L"",
            DecodeUtf8ToWide(kNodesFilter), L"ou", DecodeUtf8ToWide(kPersonsFilter), L"cn", L"empty", L"",
            true);
        std::vector<Brix::Common::Library::ActiveDirectory::CActiveDirectoryPersonPtr> persons;
        enumerator->EnumeratePersons({L"cn", L"telephoneNumber", L"title", L"uid"}, persons, true);
        // EnumerateNodes takes no attribute list, unlike EnumeratePersons, so the list has to be
        // set before it.
        enumerator->SetAttributes({L"cn", L"description", L"ou", L"telephoneNumber", L"uid"});
        std::vector<Brix::Common::Library::ActiveDirectory::CActiveDirectoryNodePtr> nodes;
        enumerator->EnumerateNodes(nodes, true);
    }

    std::string CreateTarget(int round)
    {
        auto request = std::make_shared<Brix::Common::Message::Users::CCreateUserGroupRequest>();
        request->GetStaticObjectData().set_name("Run" + std::to_string(round));
        request->GetParentGroupUuid().set_uuid(CUsersKernel::kStaffRoot);
        return kernel
            .Ask<Brix::Common::Message::Users::CCreateUserGroupResponse>(
                request, Brix::Testing::CSecurityKernel::kAdministrator)
            ->GetStaticObjectIdentification()
            .uuid()
            .uuid();
    }

    void RemoveTarget(const std::string& target)
    {
        auto request = std::make_shared<Brix::Common::Message::Users::CRemoveUserGroupRequest>();
        request->GetStaticObjectIdentification().mutable_uuid()->set_uuid(target);
        request->GetStaticObjectIdentification().set_versionguard(-1);
        kernel.Ask<Brix::Common::Message::Users::CRemoveUserGroupResponse>(
            request, Brix::Testing::CSecurityKernel::kAdministrator, 600);
    }

    void Synchronize(const std::string& target)
    {
        // Counted before the post, because records of earlier rounds remain: with 2 finished ones
        // the third round waits for more than 2. Counting afterwards could include a quick run's
        // own record and wait in vain.
        const auto before = Finished();
        kernel.Post(
            Brix::Testing::LdapSynchronizationTask(slapd.GetServer(), kContainer, CSlapdFixture::kAdminDn,
                                                   CSlapdFixture::kAdminPassword, target, 1, 2, 2),
            Brix::Testing::CSecurityKernel::kAdministrator);
        if (!Brix::Testing::WaitUntil([&] { return Finished() > before; }, std::chrono::minutes(10)))
            throw std::runtime_error("the synchronisation did not finish");
    }

    std::size_t Finished()
    {
        std::size_t count = 0;
        // Each comparison adds 0 or 1 to the count.
        for (const auto& record : kernel.StatusRecords())
            count += record->GetSymbolContainer()->GetInt64(kStatusSymbol) == kFinishedStatus;
        return count;
    }

    // Declared before the kernel, so the directory server is up first and is destroyed only after
    // the kernel that reads from it.
    CSlapdFixture slapd;
    CUsersKernel kernel;
    std::string passwordFile;
};

void BM_SynchronizationAgainstLdapsearch(benchmark::State& state)
{
    EnsureLogging();
    const int persons = Parameter("BRIX_BENCH_PERSONS", 1000);
    CBench bench(persons);
    double syncSeconds = 0;
    double searchSeconds = 0;
    double enumerateSeconds = 0;
    int round = 0;
    for (auto _ : state)
    {
        const auto target = bench.CreateTarget(++round);
        // Each time stamp ends one span and begins the next, so creating and removing the target
        // stay outside all three.
        const auto searchStart = Clock::now();
        bench.Search();
        const auto enumerateStart = Clock::now();
        bench.Enumerate();
        const auto syncStart = Clock::now();
        bench.Synchronize(target);
        const auto end = Clock::now();
        const double sync = std::chrono::duration<double>(end - syncStart).count();
        searchSeconds += std::chrono::duration<double>(enumerateStart - searchStart).count();
        enumerateSeconds += std::chrono::duration<double>(syncStart - enumerateStart).count();
        syncSeconds += sync;
        state.SetIterationTime(sync);
        bench.RemoveTarget(target);
    }
    state.counters["persons"] = persons;
    state.counters["sync_s"] = syncSeconds / round;
    state.counters["ldapsearch_s"] = searchSeconds / round;
    state.counters["enumerator_s"] = enumerateSeconds / round;
    // Ratio of the totals, not the mean of the rounds' ratios: 6 s against 2 s gives 3.
    state.counters["vs_ldapsearch"] = searchSeconds > 0 ? syncSeconds / searchSeconds : 0;
}

// The round count is read during static initialisation, before main, but the person count only
// when the benchmark runs. Manual time makes SetIterationTime the reported figure.
BENCHMARK(BM_SynchronizationAgainstLdapsearch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Parameter("BRIX_BENCH_ROUNDS", 3));

}  // namespace
