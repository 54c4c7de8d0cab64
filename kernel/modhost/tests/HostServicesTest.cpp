/*
 * Drives the host's service dispatcher, which takes a service number and seven words, together
 * with the setters that supply its logger, module manager, product texts and certificate
 * functions. That state is process-wide, so the fixture installs a recording logger and a manager
 * with the in-process translator, and puts neutral values back afterwards. The return value is a
 * status, while results go back through pointers passed as words. An exception inside a service
 * does not reach the caller but becomes status 5000 and a log line, which several tests compare in
 * full.
 */
#include "kernel/modhost/HostServices.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/modhost/tests/RecordingLogger.h"
#include "kernel/modhost/tests/ServiceCall.h"

#include "kernel/modhost/ModuleManager.h"
#include "kernel/modhost/ProductInformation.h"
#include "kernel/modhost/standin/StandInTranslator.h"

namespace Brix::Kernel::ModuleHost
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

NativeWord Word(const void* pointer)
{
    return reinterpret_cast<NativeWord>(pointer);
}

// Words left out are passed as 0, which a service that expects a pointer sees as null.
std::uint32_t Call(std::uint32_t code, NativeWord a1 = 0, NativeWord a2 = 0, NativeWord a3 = 0,
                   NativeWord a4 = 0, NativeWord a5 = 0)
{
    return HostServices(code, a1, a2, a3, a4, a5, 0, 0);
}

class HostServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetHostServicesLogger(logger);
        manager->SetModule(kModuleTranslator, MakeModuleHandle(&StandIn::TranslatorEntry));
        SetHostServicesManager(manager);
    }
    void TearDown() override
    {
        SetHostServicesLogger(nullptr);
        SetHostServicesManager({});
        SetVerifyCertificateChainCallback({});
        SetHostProductTexts({});
        SetGlobalProductCodeText("");
        // Answers 1, the result that the certificate test expects before it sets its own provider,
        // so the order of the tests does not matter.
        SetCertificateInfoProvider([](const std::string&, const std::string&, std::uint32_t,
                                      CertificateInfoData&) -> std::uint32_t { return 1; });
    }

    std::shared_ptr<CRecordingLogger> logger = std::make_shared<CRecordingLogger>();
    std::shared_ptr<CModuleManager> manager = std::make_shared<CModuleManager>();
};

TEST_F(HostServicesTest, MemoryServices)
{
    void* memory = nullptr;
    ASSERT_EQ(Call(100, 16, Word(&memory)), 0u);
    ASSERT_NE(memory, nullptr);
    void* grown = nullptr;
    // The old pointer must not be used after the resize; only the grown block is handed back for
    // release.
    ASSERT_EQ(Call(102, Word(memory), 4096, Word(&grown)), 0u);
    EXPECT_EQ(Call(101, Word(grown)), 0u);
    // All bits set is a size that no allocation can meet, so the service has to answer 7002.
    EXPECT_EQ(Call(100, static_cast<NativeWord>(-1), Word(&memory)), 7002u);
    EXPECT_EQ(Call(100, 16, 0), 7010u);
}

TEST_F(HostServicesTest, LogMessageLevelComesFromTheMessageCode)
{
    // The two highest bits give the level: 11 is 5, 10 is 4 and 01 is 3. With both clear, bit 28
    // tells 2 from 0.
    const struct
    {
        std::uint32_t code;
        int level;
    } cases[] = {{0xC0000001, 5}, {0x80000000, 4}, {0x40000000, 3}, {0x10000000, 2}, {0x00000001, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Call(806, c.code, 0, Word(u"stand-in says \u00e9")), 0u);
    }
    EXPECT_THAT(logger->lines,
                ElementsAre("5 stand-in says \u00e9", "4 stand-in says \u00e9", "3 stand-in says \u00e9",
                            "2 stand-in says \u00e9", "0 stand-in says \u00e9"));
    EXPECT_EQ(Call(806, 1, 0, 0), 7010u);
}

TEST_F(HostServicesTest, FixedAnswersAndUnservedCodes)
{
    std::uint64_t platform = 0;
    EXPECT_EQ(Call(2023, Word(&platform)), 0u);
    EXPECT_EQ(platform, 0x000002260001000Du);
    EXPECT_EQ(Call(2062, 256), 0u);
    EXPECT_EQ(Call(2062, 258), 7000u);
    int anything = 0;
    // The null check comes first: a valid pointer gets the fixed answer 7014, a null one 7010.
    EXPECT_EQ(Call(2065, Word(&anything), 1), 7014u);
    EXPECT_EQ(Call(2065, 0, 1), 7010u);
    EXPECT_EQ(Call(4242), 7000u);
    EXPECT_EQ(Call(703, 1, 2), 7000u);
    std::uint32_t upper = 0;
    EXPECT_EQ(Call(605, 'q', Word(&upper)), 0u);
    EXPECT_EQ(upper, static_cast<std::uint32_t>('Q'));
}

TEST_F(HostServicesTest, DebugOutputWritesTheFormatOrItsOneTextArgument)
{
    std::uint64_t length = 0;
    // The arguments arrive as an array of pointers. Service 2017 takes narrow texts and 2000 wide
    // ones; both report the number of characters written, here 13 and 9.
    const char* narrowArguments[] = {"from a module"};
    EXPECT_EQ(Call(2017, Word("%s"), Word(narrowArguments), Word(&length)), 0u);
    EXPECT_EQ(length, 13u);
    const char16_t* wideArguments[] = {u"wide text"};
    EXPECT_EQ(Call(2000, Word(u"%s"), Word(wideArguments), Word(&length)), 0u);
    EXPECT_EQ(length, 9u);
    // Only a plain "%s" is replaced. Other formats are logged as they stand, and the length
    // pointer may be null.
    EXPECT_EQ(Call(2000, Word(u"count %d"), Word(wideArguments), 0), 0u);
    EXPECT_THAT(logger->lines, ElementsAre("1 from a module", "1 wide text", "1 count %d"));
}

TEST_F(HostServicesTest, ArgumentArrayFormBehavesLikeTheDirectCall)
{
    std::uint64_t platform = 0;
    // With the top bit of the code set, the first word is the address of an array that holds the
    // real arguments.
    const NativeWord arguments[] = {Word(&platform)};
    EXPECT_EQ(Call(0x80000000u | 2023, Word(arguments)), 0u);
    EXPECT_EQ(platform, 0x000002260001000Du);
}

TEST_F(HostServicesTest, ModuleReferencesKeepTheInstanceAlive)
{
    void* reference = nullptr;
    EntryFunction entry = nullptr;
    ASSERT_EQ(Call(2034, kModuleTranslator, 1, Word(&reference), Word(&entry)), 0u);
    EXPECT_EQ(entry, &StandIn::TranslatorEntry);
    // The second word has to be 1. The refused call leaves the reference from the call above
    // intact, and it is released below.
    EXPECT_EQ(Call(2034, kModuleTranslator, 2, Word(&reference), Word(&entry)), 7000u);

    // Memory that does not start with the tag of a reference is refused instead of being released.
    const std::uint32_t otherTag[4] = {0x12345678, 0, 0, 0};
    EXPECT_EQ(Call(2035, Word(otherTag)), 7010u);
    EXPECT_EQ(Call(2035, Word(reference)), 0u);

    // The manager has no module 7 and throws; the dispatcher turns that into 5000 and a line of
    // level 4.
    EXPECT_EQ(Call(2034, 7, 1, Word(&reference), Word(&entry)), 5000u);
    EXPECT_THAT(logger->lines, ElementsAre("4 ModuleManger: unexpected error during function 2034: "
                                           "ModuleManager: Module #7 not is managed."));

    // The host services do not keep the manager alive: once the fixture gives up its share,
    // requests for a module answer 7015.
    manager.reset();
    EXPECT_EQ(Call(2034, kModuleTranslator, 1, Word(&reference), Word(&entry)), 7015u);
}

TEST_F(HostServicesTest, CertificateChainCheckGoesToTheCallback)
{
    const std::uint8_t chain[] = {1, 2};
    std::uint32_t verdict = 0;
    // Without a callback the service answers like an unserved code.
    EXPECT_EQ(Call(2070, Word(chain), 2, 0, Word("broker"), Word(&verdict)), 7000u);
    SetVerifyCertificateChainCallback(
        [](const std::uint8_t*, std::size_t length, std::uint32_t, const char* host, std::uint32_t* out)
        {
            *out = length == 2 && std::string(host) == "broker" ? 0 : 42;
            return 0u;
        });
    // Starts from 7, so the 0 below must come from the callback. The status tells only that the
    // check ran; the verdict holds its outcome, which would be 42 for another host.
    verdict = 7;
    EXPECT_EQ(Call(2070, Word(chain), 2, 0, Word("broker"), Word(&verdict)), 0u);
    EXPECT_EQ(verdict, 0u);
}

TEST_F(HostServicesTest, ExceptionInAServiceAnswers5000AndIsLogged)
{
    SetKernelHostService(
        2022, 2, [](const HostServiceArguments&) -> std::uint32_t { throw std::runtime_error("boom"); });
    EXPECT_EQ(Call(2022, 0, 0), 5000u);
    EXPECT_THAT(logger->lines, ElementsAre("4 ModuleManger: unexpected error during function 2022: boom"));
    // An empty function removes the service. TearDown does not undo registrations, so a test has
    // to do it itself.
    SetKernelHostService(2022, 2, {});
    EXPECT_EQ(Call(2022, 0, 0), 7000u);
}

/// The entries of a tagged-value buffer by tag.
std::map<std::uint32_t, std::vector<std::uint8_t>> TaggedEntries(const std::vector<std::uint8_t>& bytes)
{
    std::map<std::uint32_t, std::vector<std::uint8_t>> entries;
    // An entry is a 4-byte tag, a 4-byte length and that many bytes without padding, so a 4-byte
    // value takes 12 bytes in all.
    for (std::size_t at = 0; at + 8 <= bytes.size();)
    {
        std::uint32_t tag = 0;
        std::uint32_t length = 0;
        // Copied rather than read through a cast pointer, as an entry of odd length leaves the
        // next one unaligned.
        std::memcpy(&tag, bytes.data() + at, 4);
        std::memcpy(&length, bytes.data() + at + 4, 4);
        entries[tag].assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 8 + length;
    }
    return entries;
}

// The bytes include the terminating zero, so "4" becomes 4 bytes.
std::vector<std::uint8_t> Wide(const std::u16string& text)
{
    std::vector<std::uint8_t> bytes((text.size() + 1) * 2);
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

TEST_F(HostServicesTest, ProductInformationAsksForItsLengthFirst)
{
    SetHostProductTexts({"/opt/modules/", "4", "Server", "6.5.0.0", "instance-1"});
    SetGlobalProductCodeText("code-7");
    std::uint64_t length = 0;
    // A null buffer asks for the length, which is returned together with 7009. The second call
    // then brings a buffer of exactly that size.
    ASSERT_EQ(Call(2006, 0, Word(&length)), 7009u);
    ASSERT_GT(length, 0u);
    std::vector<std::uint8_t> buffer(length);
    ASSERT_EQ(Service(2006, buffer.data(), &length), 0u);
    EXPECT_EQ(length, buffer.size());

    auto entries = TaggedEntries(buffer);
    const std::vector<std::uint8_t> three{3, 0, 0, 0};
    EXPECT_EQ(entries[0x52EED], three);
    EXPECT_EQ(entries[0xE2F06], Wide(u"/opt/modules/"));
    EXPECT_EQ(entries[0xE2EF8], Wide(u"4"));
    EXPECT_EQ(entries[0xE2EEC], Wide(u"Server"));
    EXPECT_EQ(entries[0xE2EE2], Wide(u"6.5.0.0"));
    EXPECT_EQ(entries[0xE2EF5], Wide(u"instance-1"));
    // This entry is a narrow text. Length 7 takes in the terminating zero after the 6 characters
    // of "code-7".
    EXPECT_EQ(std::string(entries[0xD2F0E].begin(), entries[0xD2F0E].end()), std::string("code-7", 7));
    // 2048 as a 32-bit number, lowest byte first.
    const std::vector<std::uint8_t> pageSize{0, 8, 0, 0};
    EXPECT_EQ(entries[0x52EF7], pageSize);
    // The text differs from system to system, so only its presence is checked.
    EXPECT_TRUE(entries.contains(0xE2F01));  // the system's release text
    EXPECT_EQ(Call(2006, 0, 0), 7010u);

    // Too long for the service's array: the copy throws, so even the question for the length ends
    // in 5000.
    SetHostProductTexts({std::string(1024, 'x'), "", "", "", ""});
    EXPECT_EQ(Call(2006, 0, Word(&length)), 5000u);
    EXPECT_THAT(logger->lines,
                ElementsAre("4 ModuleManger: unexpected error during function 2006: "
                            "CopyStringToWchar: Source string is longer than destination array"));
}

/// A module's growing output text, with its reallocation function first in
/// its allocator table.
struct OutputBuffer
{
    static void* Reallocate(void* data, std::size_t size) { return std::realloc(data, size); }
    struct Table
    {
        void* (*reallocate)(void*, std::size_t);
    };
    static constexpr Table kTable{&Reallocate};

    // Comes from malloc because the service grows it through realloc. With 4 bytes, even the
    // shortest answer, {"result":1}, forces it to grow. The service works on these four fields
    // directly, so their order and types must stay.
    char* data = static_cast<char*>(std::malloc(4));
    std::uint64_t length = 0;
    std::uint64_t capacity = 4;
    const Table* table = &kTable;

    ~OutputBuffer() { std::free(data); }
    std::string Text() const { return std::string(data, length); }
};

TEST_F(HostServicesTest, CertificateInformationAnswersInJson)
{
    const char* request = R"({"strBlob":"PEM","strPassword":"secret","eCertificateType":2})";
    {
        OutputBuffer output;
        // Status 0 says only that an answer was written; the outcome of the request is the
        // "result" inside it.
        ASSERT_EQ(Call(2047, Word(request), Word(&output)), 0u);
        EXPECT_EQ(output.Text(), R"({"result":1})");  // no provider yet
    }
    SetCertificateInfoProvider(
        [](const std::string& blob, const std::string& password, std::uint32_t type,
           CertificateInfoData& data)
        {
            if (blob != "PEM" || password != "secret" || type != 2)
            {
                return 3u;
            }
            // The order here is name, issuer, subject, while the answer puts strSubject before
            // strIssuer. Distinct texts make a mix-up of the two visible.
            data = {"name", "issuer", "subject", "-----PEM-----", 10, 20, 2};
            return 0u;
        });
    {
        OutputBuffer output;
        ASSERT_EQ(Call(2047, Word(request), Word(&output)), 0u);
        EXPECT_EQ(output.Text(),
                  R"({"strName":"name","strSubject":"subject","strIssuer":"issuer","nValidFrom":10,)"
                  R"("nValidTo":20,"result":0,"eCertificateType":2,"pemBlob":"-----PEM-----"})");
        EXPECT_GE(output.capacity, output.length);
    }
    {
        OutputBuffer output;
        ASSERT_EQ(
            Call(2047, Word(R"({"strBlob":"x","strPassword":"y","eCertificateType":1})"), Word(&output)), 0u);
        // The provider's own failure code is passed on as the result, and the certificate fields
        // are left out.
        EXPECT_EQ(output.Text(), R"({"result":3})");
    }
    {
        OutputBuffer output;
        // strBlob is a number instead of a text, which gives result 2 and a logged error, still
        // with status 0.
        ASSERT_EQ(Call(2047, Word(R"({"strBlob":5,"strPassword":"y","eCertificateType":1})"), Word(&output)),
                  0u);
        EXPECT_EQ(output.Text(), R"({"result":2})");
    }
    // rfind from position 0 tests for a prefix; the wording of the error after it is left open.
    EXPECT_EQ(logger->lines.back().rfind("4 AppGetCertificateInfo: unexpected error: ", 0), 0u);
    EXPECT_EQ(logger->lines.front(), "1 AppGetCertificateInfo result: 1");
    EXPECT_EQ(Call(2047, Word(request), 0), 7010u);
}

TEST_F(HostServicesTest, RegisteredServicesGetTheirWordsInBothForms)
{
    HostServiceArguments seen{};
    SetKernelHostService(2701, 2,
                         [&seen](const HostServiceArguments& a)
                         {
                             seen = a;
                             return 0u;
                         });
    // The same registered function serves both ways of calling, and the words arrive in order from
    // index 0.
    EXPECT_EQ(Service(2701, 11, 22), 0u);
    EXPECT_EQ(seen[0], 11u);
    EXPECT_EQ(seen[1], 22u);
    EXPECT_EQ(Call(2701, 33, 44), 0u);
    EXPECT_EQ(seen[1], 44u);
    // The service refers to the local variable seen, so it has to be removed before the test ends.
    SetKernelHostService(2701, 2, {});
    EXPECT_EQ(Call(2701, 33, 44), 7000u);
    // Numbers that the host serves itself, such as 100 for memory, cannot be taken over; the
    // attempt throws at registration.
    EXPECT_THAT([] { SetKernelHostService(100, 2, [](const HostServiceArguments&) { return 0u; }); },
                ThrowsMessage<std::logic_error>("host service 100 is served by the host"));
}

}  // namespace
}  // namespace Brix::Kernel::ModuleHost
