#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "infrastructure/net/testing/TestCertificates.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "kernel/modhost/ModuleManager.h"
#include "kernel/modhost/standin/StandInTlsModule.h"
#include "kernel/testing/SignedModules.h"
#include "kernel/testing/TempDirectory.h"
#include "kernel/tls/TLSProviderResource.h"
#include "kernel/tls/TlsModuleAdapter.h"
#include "pki/testing/ProjectScrambleKeyTable.h"

namespace
{

using Brix::Kernel::ModuleHost::CModuleManager;
using Brix::Kernel::ModuleHost::kModuleTls;
using Brix::Kernel::ModuleHost::NativeWord;
using Products::Common::TLS::ApplicationProtocol;
using Products::Common::TLS::ApplicationProtocolList;
using Products::Common::TLS::IContextPtr;
using Products::Common::TLS::TlsModuleAdapter;
using ::testing::ThrowsMessage;
namespace fs = std::filesystem;
namespace StandIn = Brix::Kernel::ModuleHost::StandIn;

constexpr std::uint32_t kPem = 1;
constexpr std::uint32_t kRequestClientCertificate = 0x400;
// Move takes this status from a receiver as progress, like 0, because a part of a message is not a
// refusal.
constexpr std::uint32_t kNeedMoreData = 209;
constexpr int kPropertyAlpn = 6;

// Returning 0 accepts the peer. A non-null context must point to an int, which counts the calls.
// The ms_abi attribute selects the Windows x64 calling convention and is part of the function's
// type, so it has to agree with VerifyCallback for &Accept to convert.
int __attribute__((ms_abi)) Accept(const void*, std::uint32_t, void* context, int)
{
    if (context != nullptr)
    {
        ++*static_cast<int*>(context);
    }
    return 0;
}

// Returning 1 refuses the peer. The call is counted all the same, so a test can see that the
// callback was asked.
int __attribute__((ms_abi)) Reject(const void*, std::uint32_t, void* context, int)
{
    if (context != nullptr)
    {
        ++*static_cast<int*>(context);
    }
    return 1;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Moves every waiting record from one context to the other; false when the
/// receiver refuses them.
bool Move(const IContextPtr& from, const IContextPtr& to)
{
    // One buffer is reused for the whole transfer. Output longer than 16384 bytes is carried in
    // pieces by the loop, so 40000 waiting bytes take at least three reads.
    std::vector<std::uint8_t> buffer(16384);
    while (from->GetPendingEncryptedSize() > 0)
    {
        // Holds the buffer's capacity before the read and the number of bytes read after it. It is
        // set again in each pass, since a short read would otherwise shrink the capacity offered
        // to the next one.
        std::uint64_t size = buffer.size();
        if (from->ReadEncryptedData(buffer.data(), &size) != 0)
        {
            return false;
        }
        const auto status = to->WriteEncryptedData(buffer.data(), size);
        if (status != 0 && status != kNeedMoreData)
        {
            return false;
        }
    }
    return true;
}

/// Runs the handshake between the two contexts: true when both finished.
bool Handshake(const IContextPtr& client, const IContextPtr& server)
{
    // Both contexts have to be started before any records are moved, and here a non-zero status
    // from either one ends the attempt.
    if (server->Start() != 0 || client->Start() != 0)
    {
        return false;
    }
    // The limit of ten rounds turns a handshake that makes no progress into a false result instead
    // of an endless loop.
    for (int round = 0; round < 10; ++round)
    {
        if (!Move(client, server) || !Move(server, client))
        {
            return false;
        }
        // A side can be through with its handshake while its last records still wait for delivery.
        // Requiring empty output on both sides keeps those records from mixing with the data that
        // Send moves later.
        if (!client->IsHandshakeInProgress() && !server->IsHandshakeInProgress() &&
            client->GetPendingEncryptedSize() == 0 && server->GetPendingEncryptedSize() == 0)
        {
            return true;
        }
    }
    return false;
}

/// Sends `text` from one context to the other; what the receiver reads.
std::string Send(const IContextPtr& from, const IContextPtr& to, const std::string& text)
{
    // These checks are EXPECT and not ASSERT because a fatal googletest assertion returns without
    // a value, which does not compile in a function that returns a string.
    EXPECT_EQ(from->WriteDecryptedData(text.data(), text.size()), 0u);
    EXPECT_TRUE(Move(from, to));
    // The size can be asked for only after Move, when the receiver has the records. The string is
    // then cut to the count that the read reports back.
    std::string received(to->GetPendingDecryptedSize(), '\0');
    std::uint64_t size = received.size();
    EXPECT_EQ(to->ReadDecryptedData(received.data(), &size), 0u);
    received.resize(size);
    return received;
}

void OfferProtocols(const IContextPtr& context, const std::vector<std::string>& names)
{
    // The entries point into the strings of `names` without copying them, so `names` must stay
    // unchanged until the call below is done. The length is stored in one byte, which limits a
    // name to 255 bytes.
    std::vector<ApplicationProtocol> entries;
    for (const auto& name : names)
    {
        entries.push_back({reinterpret_cast<const std::uint8_t*>(name.data()), std::uint8_t(name.size())});
    }
    const ApplicationProtocolList list{entries.data(), std::uint16_t(entries.size())};
    ASSERT_EQ(context->SetApplicationProtocols(1, &list), 0u);
}

std::string NegotiatedProtocol(const IContextPtr& context)
{
    // The property is written into this structure as a pointer and a 64-bit length, so the order
    // and width of the two fields matter. It starts zeroed, so a null pointer left in `data` reads
    // as no protocol and gives an empty string.
    struct
    {
        const char* data;
        std::uint64_t length;
    } selected{};
    // Passed by address along with the structure, to tell the callee how much room the structure
    // has.
    std::size_t size = sizeof(selected);
    EXPECT_EQ(context->Forward1819(kPropertyAlpn, reinterpret_cast<std::uintptr_t>(&selected),
                                   reinterpret_cast<std::uintptr_t>(&size)),
              0u);
    return selected.data == nullptr ? std::string() : std::string(selected.data, selected.length);
}

/// The signed stand-in modules in a directory of the test's own, loaded by
/// a real module manager, and the TLS provider over it.
class TlsProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Brix::Testing::InstallProjectScrambleKeyTable();
        Brix::Testing::InstallSignedModules(m_modules.Path().string());
        Brix::Kernel::ModuleHost::ModuleTrust trust;
        trust.rootKey = ReadBytes(Brix::Testing::SignedModulesRootKeyFile());
        trust.signer = Brix::Testing::SignedModulesSignerName();
        // The module files must be in the directory before the manager is built on it, and the
        // manager must have its TLS module before CreateImpl runs, because CreateImpl throws
        // without one.
        m_manager = std::make_shared<CModuleManager>(m_modules.Path().string(), trust, nullptr);
        m_provider = std::make_shared<Brix::Kernel::Common::TLSProviderResource>(
            TlsModuleAdapter::CreateImpl(m_manager));
    }

    /// The server credential from a record of the test server's PEM files
    /// in Base64, as the server settings hold it.
    Products::Common::TLS::ICredentialPtr ServerCredential(std::uint32_t flags = 0)
    {
        Brix::Common::Kernel::TlsCertificateRecord record;
        // The PEM text is encoded once more as a whole. The provider takes off just this outer
        // layer, so what reaches the module is PEM again and the type stays kPem.
        record.certificate =
            Brix::Common::Library::EncodeBase64(Brix::Testing::ReadCertificateFile("server.pem"));
        record.certificateType = kPem;
        record.key = Brix::Common::Library::EncodeBase64(Brix::Testing::ReadCertificateFile("server.key"));
        record.keyType = kPem;
        auto [status, credential] =
            m_provider->CreateCertificateCredential(record, "QuorReplicationStandardSecurity", flags);
        EXPECT_EQ(status, 0u);
        return credential;
    }

    /// Replaces the TLS module file by its next build and reloads.
    void ReloadNextBuild()
    {
        fs::copy_file(fs::path(Brix::Testing::SignedModulesDirectory()) / "next" / "46.dat",
                      m_modules.Path() / "46" / Brix::Kernel::ModuleHost::kModuleFileName,
                      fs::copy_options::overwrite_existing);
        // The returned set names the modules that were reloaded. Comparing it with the TLS module
        // alone also shows that the other installed modules were left as they were.
        ASSERT_EQ(m_manager->LoadModules(false, false), std::set<std::uint32_t>{kModuleTls});
    }

    // Members are destroyed in reverse order: the provider first, then the manager, and the
    // directory last. Keep this order, so that the module files outlive the objects that work with
    // them.
    Brix::Testing::CTempDirectory m_modules;
    std::shared_ptr<CModuleManager> m_manager;
    std::shared_ptr<Brix::Kernel::Common::TLSProviderResource> m_provider;
};

TEST_F(TlsProviderTest, HandshakeOverBuffersNegotiatesH2AndCarriesData)
{
    EXPECT_EQ(m_provider->GetResourceType(), Brix::Common::Kernel::ResourceType::TLSProvider);
    // The credential is a temporary that is gone after this statement, so the test also shows that
    // a context works on without its caller holding the credential.
    auto [serverStatus, server] = ServerCredential()->CreateServerContext(nullptr, nullptr);
    ASSERT_EQ(serverStatus, 0u);
    int checks = 0;
    auto [clientStatus, client] =
        m_provider->GetInstance()->CreateAnonymousCredential(0)->CreateClientContext("localhost", 0, 0,
                                                                                     &Accept, &checks);
    ASSERT_EQ(clientStatus, 0u);
    // The protocols have to be set before the handshake that negotiates them. The client lists
    // "http/1.1" first, but "h2" is the one name both sides offer, so it must win whatever order
    // is preferred.
    OfferProtocols(server, {"h2"});
    OfferProtocols(client, {"http/1.1", "h2"});

    ASSERT_TRUE(Handshake(client, server));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(NegotiatedProtocol(client), "h2");
    EXPECT_EQ(NegotiatedProtocol(server), "h2");
    EXPECT_EQ(Send(client, server, "ping"), "ping");
    EXPECT_EQ(Send(server, client, "pong"), "pong");
}

TEST_F(TlsProviderTest, TheVerificationCallbackDecidesTheHandshake)
{
    // The `calls` column tells two kinds of failure apart: with Reject the callback was asked once
    // and refused, while without a callback the count stays 0 and the trust store decides.
    const struct
    {
        const char* name;
        Products::Common::TLS::VerifyCallback callback;
        bool passes;
        int calls;
    } cases[] = {
        {"accepting callback", &Accept, true, 1},
        {"rejecting callback", &Reject, false, 1},
        // Without a callback the chain is checked against the trust store,
        // which does not hold the test authority.
        {"no callback, untrusted issuer", nullptr, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto [serverStatus, server] = ServerCredential()->CreateServerContext(nullptr, nullptr);
        ASSERT_EQ(serverStatus, 0u);
        int calls = 0;
        auto [clientStatus, client] =
            m_provider->GetInstance()->CreateAnonymousCredential(0)->CreateClientContext("localhost", 0, 0,
                                                                                         c.callback, &calls);
        ASSERT_EQ(clientStatus, 0u);
        EXPECT_EQ(Handshake(client, server), c.passes);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(TlsProviderTest, AServerThatAsksForClientCertificatesHandsThemToItsCallback)
{
    int serverChecks = 0;
    auto [serverStatus, server] =
        ServerCredential(kRequestClientCertificate)->CreateServerContext(&Reject, &serverChecks);
    ASSERT_EQ(serverStatus, 0u);
    const std::string certificate = Brix::Testing::ReadCertificateFile("server.pem");
    const std::string key = Brix::Testing::ReadCertificateFile("server.key");
    // This goes straight to the instance, so the PEM texts are passed as they are and not in
    // Base64. The cast of the null password picks the char overload, as a bare nullptr would fit
    // the char16_t one equally well.
    auto [credentialStatus, clientCredential] = m_provider->GetInstance()->CreateCredential(
        certificate.data(), certificate.size(), kPem, key.data(), key.size(), kPem,
        static_cast<const char*>(nullptr), nullptr, 0);
    ASSERT_EQ(credentialStatus, 0u);
    auto [clientStatus, client] = clientCredential->CreateClientContext("localhost", 0, 0, &Accept, nullptr);
    ASSERT_EQ(clientStatus, 0u);
    // The client accepts the server, so the refusal has to come from the server's own callback.
    // The count of 1 confirms that the client's certificate got that far.
    EXPECT_FALSE(Handshake(client, server));
    EXPECT_EQ(serverChecks, 1);
}

TEST_F(TlsProviderTest, SessionsKeepTheModuleBuildTheyStartedWith)
{
    const auto before = StandIn::TlsModuleMisroutedCalls();
    auto credential = ServerCredential();
    auto anonymous = m_provider->GetInstance()->CreateAnonymousCredential(0);
    auto [s1, oldServer] = credential->CreateServerContext(nullptr, nullptr);
    auto [c1, oldClient] = anonymous->CreateClientContext("localhost", 0, 0, &Accept, nullptr);
    ASSERT_EQ(s1 + c1, 0u);
    ASSERT_TRUE(Handshake(oldClient, oldServer));
    // The credential and both sessions belong to build 500.
    EXPECT_EQ(StandIn::TlsModuleLiveHandles(), (std::map<std::uint32_t, int>{{500, 3}}));

    int rebinds = 0;
    auto instance = std::dynamic_pointer_cast<TlsModuleAdapter::InstanceImpl>(m_provider->GetInstance());
    // The callback captures `rebinds` by reference, so the connection is cut at the end of the
    // test, before that variable goes out of scope.
    auto connection = instance->ConnectChanged([&] { ++rebinds; });
    ReloadNextBuild();
    // The callback has already run when the reload returns, so the count can be checked at once
    // without waiting.
    EXPECT_EQ(rebinds, 1);

    // The open sessions go on with build 500; the credential has let go of
    // its old handle, which the server session still holds.
    EXPECT_EQ(Send(oldClient, oldServer, "still here"), "still here");
    EXPECT_EQ(StandIn::TlsModuleLiveHandles(), (std::map<std::uint32_t, int>{{500, 3}}));

    // New sessions of the same credential run on build 501.
    auto [s2, newServer] = credential->CreateServerContext(nullptr, nullptr);
    auto [c2, newClient] = anonymous->CreateClientContext("localhost", 0, 0, &Accept, nullptr);
    ASSERT_EQ(s2 + c2, 0u);
    ASSERT_TRUE(Handshake(newClient, newServer));
    EXPECT_EQ(Send(newServer, newClient, "new build"), "new build");
    // The credential made its build 501 handle when the new server context was asked for. That
    // handle and the two new sessions give 3, next to the 3 of build 500 that the old sessions
    // keep alive. The anonymous credential adds nothing to either count.
    EXPECT_EQ(StandIn::TlsModuleLiveHandles(), (std::map<std::uint32_t, int>{{500, 3}, {501, 3}}));

    // Ending the old sessions releases their handles through build 500.
    oldServer.reset();
    oldClient.reset();
    // The old credential handle goes with the old server session, its last holder, so all three
    // entries of build 500 disappear together.
    EXPECT_EQ(StandIn::TlsModuleLiveHandles(), (std::map<std::uint32_t, int>{{501, 3}}));
    EXPECT_EQ(StandIn::TlsModuleMisroutedCalls(), before);
    Products::Common::Signals::Disconnect(connection, true);
}

TEST_F(TlsProviderTest, ARecordWithBadBase64FailsBeforeAnyModuleCall)
{
    const auto live = StandIn::TlsModuleLiveHandles();
    Brix::Common::Kernel::TlsCertificateRecord record;
    // The '*' is outside the Base64 alphabet. The key is left empty and so skips decoding, which
    // makes the certificate the text that throws.
    record.certificate = "not*base64";
    EXPECT_THAT([&]
                { m_provider->CreateCertificateCredential(record, "QuorReplicationStandardSecurity", 0); },
                ThrowsMessage<std::runtime_error>("DecodeBase64: decode_base64 failed to decode data"));
    EXPECT_EQ(StandIn::TlsModuleLiveHandles(), live);
}

TEST_F(TlsProviderTest, AReloadAfterTheInstanceHasGoneDoesNothing)
{
    auto instance = std::dynamic_pointer_cast<TlsModuleAdapter::InstanceImpl>(m_provider->GetInstance());
    int rebinds = 0;
    auto connection = instance->ConnectChanged([&] { ++rebinds; });
    // The provider holds the instance too, so both references have to be dropped before it is
    // destroyed. The connection object is kept on purpose: the reload must not reach the callback
    // even though nobody disconnected it.
    instance.reset();
    m_provider.reset();
    ReloadNextBuild();
    EXPECT_EQ(rebinds, 0);
}

// ---------------------------------------------------------------------------
// A scripted TLS module: each test sets the answer of the module's calls and
// reads the calls it received.

struct ReceivedCall
{
    std::uint32_t function;
    // A copy of the words, because the caller's array ends with the call. Words that are pointers
    // are kept as bare addresses, and what they point to is not copied.
    std::vector<NativeWord> arguments;
    /// The target name of a client context, read during the call.
    std::string target;
};

struct Script
{
    /// The answer to a call: the call entry's result; outputs through the
    /// arguments.
    std::function<std::uint32_t(const ReceivedCall&)> answer;
    std::vector<ReceivedCall> calls;
};

// The script is global because the module entry is a plain function pointer and has no way to
// carry a test's own state.
Script& TheScript()
{
    static Script script;
    return script;
}

std::uint32_t ScriptedEntry(std::uint32_t function, NativeWord, NativeWord arguments, NativeWord count,
                            NativeWord, NativeWord, NativeWord, NativeWord)
{
    // The parameters follow the order used by ModuleHandleImpl::Call: function number, instance,
    // address of the words, their count and four zeros.
    const auto* words = reinterpret_cast<const NativeWord*>(arguments);
    ReceivedCall call{function, std::vector<NativeWord>(words, words + count), {}};
    if (function == 1807 && words[0] != 0)
    {
        // The name is copied now because its UTF-16 buffer need not outlive the call, unlike the
        // number of the function and the argument words already saved.
        call.target = Brix::Kernel::ModuleHost::Utf16ToUtf8(reinterpret_cast<const char16_t*>(words[0]));
    }
    TheScript().calls.push_back(call);
    // Without an answer set, the call counts as having run, but no output is written, so the
    // caller sees whatever its output variables held before.
    return TheScript().answer ? TheScript().answer(call) : 0;
}

// Writes an output through one of the pointer arguments, counted from the end: 1 is the last and 2
// the one before it. With 11 arguments these are indexes 10 and 9. Counting this way lets one
// answer serve creation functions with different numbers of arguments. T must have the width of
// the caller's variable, as the write covers exactly sizeof(T) bytes.
template <typename T>
void Output(const ReceivedCall& call, std::size_t fromEnd, T value)
{
    *reinterpret_cast<T*>(call.arguments[call.arguments.size() - fromEnd]) = value;
}

std::vector<std::uint32_t> Functions()
{
    std::vector<std::uint32_t> functions;
    for (const auto& call : TheScript().calls)
    {
        functions.push_back(call.function);
    }
    return functions;
}

class ScriptedTlsModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TheScript() = Script();
        m_manager->SetModule(kModuleTls, Brix::Kernel::ModuleHost::MakeModuleHandle(&ScriptedEntry));
    }
    void TearDown() override { TheScript() = Script(); }

    /// Answers every creation with handle `handle` and status `status`.
    static void AnswerCreations(NativeWord handle, std::uint32_t status, std::uint32_t result = 0)
    {
        // The values are captured by copy because the answer runs long after this function has
        // returned.
        TheScript().answer = [=](const ReceivedCall& call) -> std::uint32_t
        {
            // 1804, 1827 and 1829 create credentials, 1806 and 1807 create contexts. All of them
            // take the address for the handle second to last and the address for the status last.
            if (call.function == 1804 || call.function == 1806 || call.function == 1807 ||
                call.function == 1827 || call.function == 1829)
            {
                Output<NativeWord>(call, 2, handle);
                Output<std::uint32_t>(call, 1, status);
            }
            // The releases, 1805 for credentials and 1808 for contexts, succeed whatever `result`
            // is, so a test can script a failing creation without also failing the clean-up.
            return call.function == 1805 || call.function == 1808 ? 0 : result;
        };
    }

    std::shared_ptr<CModuleManager> m_manager = std::make_shared<CModuleManager>();
};

TEST_F(ScriptedTlsModuleTest, WithoutATlsModuleNoInstanceExists)
{
    m_manager->SetModule(kModuleTls, nullptr);
    EXPECT_THAT([&] { TlsModuleAdapter::CreateImpl(m_manager); },
                ThrowsMessage<std::runtime_error>("An error occurred during SSL module initialization."));
}

TEST_F(ScriptedTlsModuleTest, CredentialCreationStatuses)
{
    // The call entry's result is judged first: 7000 becomes 201 and another non-zero value 200,
    // even though the handle is 0 in both rows. After that a non-zero module status is passed on,
    // and status 0 with handle 0 becomes 204. In the last row handle 9 arrives with status 37, so
    // it is released through 1805 and the caller still gets 37.
    const struct
    {
        const char* name;
        NativeWord handle;
        std::uint32_t moduleStatus;
        std::uint32_t callResult;
        std::uint32_t expected;
        std::vector<std::uint32_t> functions;
    } cases[] = {
        {"success", 7, 0, 0, 0, {1827}},
        {"module status passed on", 0, 37, 0, 37, {1827}},
        {"function unknown to the module", 0, 0, 7000, 201, {1827}},
        {"call entry failed", 0, 0, 5, 200, {1827}},
        {"success without a handle", 0, 0, 0, 204, {1827}},
        {"a handle with a failure is released", 9, 37, 0, 37, {1827, 1805}},
    };
    auto instance = TlsModuleAdapter::CreateImpl(m_manager);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops the calls of the previous row and any made while the instance was created, so the
        // comparison below sees this row alone.
        TheScript().calls.clear();
        AnswerCreations(c.handle, c.moduleStatus, c.callResult);
        auto [status, credential] = instance->CreateProfileCredential(
            nullptr, 0, 0, nullptr, 0, 0, static_cast<const char*>(nullptr), "P", 0);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(credential != nullptr, c.expected == 0);
        credential.reset();
        // The instance counts its live credentials. Zero is expected in each row, whether the
        // credential was refused or has just been reset.
        EXPECT_EQ(instance->CredentialCount(), 0u);
        auto functions = c.functions;
        if (c.expected == 0)
        {
            functions.push_back(1805);  // released with the credential
        }
        EXPECT_EQ(Functions(), functions);
    }
}

TEST_F(ScriptedTlsModuleTest, MissingNamesAreRefusedWithoutAModuleCall)
{
    auto instance = TlsModuleAdapter::CreateImpl(m_manager);
    TheScript().calls.clear();
    EXPECT_EQ(instance->CreateNamedCredential(0, nullptr).first, 202u);
    // With both texts null this request has no profile name. The cast selects the char16_t
    // overload, so the refusal is covered there too.
    EXPECT_EQ(instance
                  ->CreateProfileCredential(nullptr, 0, 0, nullptr, 0, 0,
                                            static_cast<const char16_t*>(nullptr), nullptr, 0)
                  .first,
              202u);
    EXPECT_TRUE(TheScript().calls.empty());
}

TEST_F(ScriptedTlsModuleTest, ArgumentsReachTheModuleInOrder)
{
    auto instance = TlsModuleAdapter::CreateImpl(m_manager);
    AnswerCreations(11, 0);
    const char certificate[] = "cert";
    // The numbers differ from each other so that swapped arguments would show: length 4 lands in
    // word 1, type 3 in word 2, key type 2 in word 5 and flags 5 in word 8. The two output
    // addresses follow, which makes 11 words.
    auto [status, credential] =
        instance->CreateCredential(certificate, 4, 3, nullptr, 0, 2, "pässword", nullptr, 5);
    ASSERT_EQ(status, 0u);
    // A reference into the list of calls. The next module call may reallocate that list, so all
    // checks on `create` come before the context is made.
    const auto& create = TheScript().calls.back();
    ASSERT_EQ(create.function, 1804u);
    ASSERT_EQ(create.arguments.size(), 11u);
    ASSERT_NE(create.arguments[0], 0u);
    // The recorded addresses are followed after the call has returned, so this check and the
    // password check below rely on that memory still being there while `credential` lives.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(create.arguments[0]), "cert", 4), 0);
    EXPECT_EQ((std::vector<NativeWord>{create.arguments[1], create.arguments[2], create.arguments[3],
                                       create.arguments[4], create.arguments[5], create.arguments[8]}),
              (std::vector<NativeWord>{4, 3, 0, 0, 2, 5}));
    // The 'ä' takes two bytes in UTF-8 but one unit in UTF-16, so the text comes back right only
    // if it was really converted and not widened byte by byte.
    EXPECT_EQ(Brix::Kernel::ModuleHost::Utf16ToUtf8(reinterpret_cast<const char16_t*>(create.arguments[6])),
              "pässword");
    EXPECT_EQ(create.arguments[7], 0u);

    AnswerCreations(12, 0);
    auto [contextStatus, context] = credential->CreateClientContext("host", 1, 2, &Accept, nullptr);
    ASSERT_EQ(contextStatus, 0u);
    const auto& client = TheScript().calls.back();
    ASSERT_EQ(client.function, 1807u);
    EXPECT_EQ(client.target, "host");
    // Word 2 is the credential's handle 11. The 5 was not given to CreateClientContext: it is the
    // flags value of the credential, which passes it on to its contexts.
    EXPECT_EQ((std::vector<NativeWord>{client.arguments[1], client.arguments[2], client.arguments[3],
                                       client.arguments[4]}),
              (std::vector<NativeWord>{1, 11, 2, 5}));
    context.reset();
    EXPECT_EQ(TheScript().calls.back().function, 1808u);
    // The release gets the context's handle 12 and nothing else. The different handles 11 and 12
    // show that the context was released here and not the credential.
    EXPECT_EQ(TheScript().calls.back().arguments, std::vector<NativeWord>{12});
}

TEST_F(ScriptedTlsModuleTest, AContextWithoutHandleIsRefusedAndAFailedOneReleased)
{
    auto instance = TlsModuleAdapter::CreateImpl(m_manager);
    auto anonymous = instance->CreateAnonymousCredential(0);
    AnswerCreations(0, 0);
    EXPECT_EQ(anonymous->CreateServerContext(nullptr, nullptr).first, 204u);
    AnswerCreations(21, 44);
    TheScript().calls.clear();
    EXPECT_EQ(anonymous->CreateServerContext(nullptr, nullptr).first, 44u);
    EXPECT_EQ(Functions(), (std::vector<std::uint32_t>{1806, 1808}));
    // An anonymous credential hands the module credential handle 0.
    EXPECT_EQ(TheScript().calls.front().arguments[0], 0u);
    // A function the module does not know gives 200 for a context, while the same answer gives 201
    // when a credential is created.
    AnswerCreations(0, 0, 7000);
    EXPECT_EQ(anonymous->CreateServerContext(nullptr, nullptr).first, 200u);
}

TEST_F(ScriptedTlsModuleTest, ARebindMovesCredentialsAndTheOptionToTheNewModule)
{
    auto instance = TlsModuleAdapter::CreateImpl(m_manager);
    AnswerCreations(31, 0);
    ASSERT_EQ(instance->SetModuleOption(6), 0u);
    auto [status, credential] = instance->CreateNamedCredential(0, "name");
    ASSERT_EQ(status, 0u);
    auto anonymous = instance->CreateAnonymousCredential(0);
    TheScript().calls.clear();

    // The same entry behind a new module snapshot counts as a new module.
    m_manager->SetModule(kModuleTls, Brix::Kernel::ModuleHost::MakeModuleHandle(&ScriptedEntry));
    ASSERT_EQ(instance->Bind(), 0u);
    // The option goes to the new module; the credential's old handle is
    // released; the anonymous credential is untouched.
    EXPECT_EQ(Functions(), (std::vector<std::uint32_t>{1803, 1805}));
    EXPECT_EQ(TheScript().calls[0].arguments[0], 6u);
    EXPECT_EQ(TheScript().calls[1].arguments[0], 31u);

    // The next context makes a new credential handle once.
    TheScript().calls.clear();
    // Each context is dropped at the end of its statement, so every 1806 is followed by its 1808.
    // The single 1829 comes before the first context, and the second context reuses the handle it
    // made.
    ASSERT_EQ(credential->CreateServerContext(nullptr, nullptr).first, 0u);
    ASSERT_EQ(credential->CreateServerContext(nullptr, nullptr).first, 0u);
    EXPECT_EQ(Functions(), (std::vector<std::uint32_t>{1829, 1806, 1808, 1806, 1808}));
}

TEST_F(ScriptedTlsModuleTest, ContextOperationsPassTheModuleAnswers)
{
    auto instance = TlsModuleAdapter::CreateImpl(m_manager);
    AnswerCreations(41, 0);
    auto [status, context] = instance->CreateAnonymousCredential(0)->CreateServerContext(nullptr, nullptr);
    ASSERT_EQ(status, 0u);
    TheScript().calls.clear();
    // Replaces the answer that created the context, so each operation gets a reply of its own
    // kind: some through an output argument, others as the call's result.
    TheScript().answer = [](const ReceivedCall& call) -> std::uint32_t
    {
        switch (call.function)
        {
            case 1809:
                Output<std::uint32_t>(call, 1, 1);
                return 0;
            case 1811:
                // Larger than a 32-bit value can hold. If the size were cut to 32 bits on its way,
                // the test would see 705032704.
                Output<std::uint64_t>(call, 1, 5000000000ull);
                return 0;
            case 1810:
                Output<std::uint32_t>(call, 1, 209);
                return 0;
            case 1818:
                return 3;  // a failed call entry
            // The result 3 of Shutdown is turned into 200, while the result 77 of SetCallback is
            // handed on unchanged. The two operations treat the call's own result differently.
            case 1823:
                return 77;
            default:
                return 0;
        }
    };
    EXPECT_TRUE(context->IsHandshakeInProgress());
    EXPECT_EQ(context->GetPendingEncryptedSize(), 5000000000ull);
    EXPECT_EQ(context->Start(), 209u);
    EXPECT_EQ(context->Shutdown(), 200u);
    EXPECT_EQ(context->SetCallback(nullptr, nullptr), 77u);
    for (const auto& call : TheScript().calls)
    {
        // Each context operation passes the context's handle as its first word. The function
        // number is printed on failure to show which operation broke this.
        EXPECT_EQ(call.arguments.front(), 41u) << call.function;
    }
}

}  // namespace
