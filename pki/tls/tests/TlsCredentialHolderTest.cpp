/*
 * Checks how a certificate and key are handed to a TLS provider and when a credential handle
 * becomes available. RecordingInstance takes the provider's place: it copies what it is given and
 * answers a code chosen by the test, so the key format and flags picked by the holder can be
 * compared. The last test loads through the test provider and uses the handle to create a server
 * context. The key files come from a script run once for the suite and are only read afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "pki/tls/LorvSslException.h"
#include "pki/tls/TlsCredentialHolder.h"
#include "pki/tls/testing/TestTlsProvider.h"
#include "pki/tls/tests/ScriptedFiles.h"

namespace
{

using Poco::Net::CTlsCredentialHolder;
using Products::Common::TLS::CredentialResult;
using Products::Common::TLS::ICredentialPtr;

/// Records what a credential creation received; answers `code`.
class RecordingInstance final : public Products::Common::TLS::IInstance
{
public:
    std::string certificate;
    // 99 is a value no case expects, so a field that is never written cannot pass for a real
    // format.
    std::uint32_t certificateFormat = 99;
    std::string key;
    bool keyIsNull = false;
    std::uint32_t keyFormat = 99;
    std::u16string second;
    std::uint32_t flags = 99;
    std::uint32_t code = 0;

    // Copies the bytes, since the caller's buffers need not outlive the call. A handle is returned
    // only with code 0; otherwise the pointer is null.
    CredentialResult CreateCredential(const void* c, std::size_t cl, std::uint32_t cf, const void* k,
                                      std::size_t kl, std::uint32_t kf, const char16_t*, const char16_t* s,
                                      std::uint32_t f) override
    {
        certificate.assign(static_cast<const char*>(c), cl);
        certificateFormat = cf;
        // Kept apart from the text, because a null key and an empty one both record as an empty
        // string.
        keyIsNull = k == nullptr;
        key = k == nullptr ? std::string() : std::string(static_cast<const char*>(k), kl);
        keyFormat = kf;
        second = s == nullptr ? u"" : s;
        flags = f;
        return {code, code == 0 ? CreateAnonymousCredential(0) : nullptr};
    }
    // This overload and the other creation calls below that answer 201 make a holder that took
    // another route fail the checks for result 0.
    CredentialResult CreateCredential(const void*, std::size_t, std::uint32_t, const void*, std::size_t,
                                      std::uint32_t, const char*, const char16_t*, std::uint32_t) override
    {
        return {201, nullptr};
    }
    CredentialResult CreateCredential(const void*, std::size_t, std::uint32_t, const void*, std::size_t,
                                      std::uint32_t, const wchar_t*, const char16_t*, std::uint32_t) override
    {
        return {201, nullptr};
    }
    CredentialResult CreateProfileCredential(const void*, std::size_t, std::uint32_t, const void*,
                                             std::size_t, std::uint32_t, const char16_t*, const char*,
                                             std::uint32_t) override
    {
        return {201, nullptr};
    }
    CredentialResult CreateProfileCredential(const void*, std::size_t, std::uint32_t, const void*,
                                             std::size_t, std::uint32_t, const char*, const char*,
                                             std::uint32_t) override
    {
        return {201, nullptr};
    }
    CredentialResult CreateProfileCredential(const void*, std::size_t, std::uint32_t, const void*,
                                             std::size_t, std::uint32_t, const wchar_t*, const char*,
                                             std::uint32_t) override
    {
        return {201, nullptr};
    }
    // The empty owner makes a non-null pointer that owns nothing. It may be stored and tested for
    // null but not called through, as no real credential lies behind it.
    ICredentialPtr CreateAnonymousCredential(std::uint32_t) override
    {
        // Any object serves as the handle the holder keeps.
        return std::shared_ptr<Products::Common::TLS::ICredential>(
            std::shared_ptr<void>(), reinterpret_cast<Products::Common::TLS::ICredential*>(this));
    }
    CredentialResult CreateNamedCredential(std::uint32_t, const char*) override { return {201, nullptr}; }
    std::uint32_t SetModuleOption(std::uint32_t) override { return 201; }
};

class TlsCredentialHolderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_files = new Brix::Testing::CScriptedFiles(BRIX_MAKE_KEYS); }
    static void TearDownTestSuite() { delete s_files; }
    static std::string File(const std::string& name) { return s_files->Read(name); }

    static Brix::Testing::CScriptedFiles* s_files;
};

Brix::Testing::CScriptedFiles* TlsCredentialHolderTest::s_files = nullptr;

TEST_F(TlsCredentialHolderTest, ChoosesTheKeyFormat)
{
    const std::string pkcs8 = File("pkcs8.pem");
    std::string noLineBreak = pkcs8;
    // The first "-----\n" ends the begin line. Five characters on is its line break, which becomes
    // a space, so the length stays the same but the key is no longer converted.
    noLineBreak.replace(noLineBreak.find("-----\n") + 5, 1, " ");
    // Only the unencrypted PKCS #8 key is converted: it must arrive as the contents of pkcs1.der
    // with format 3. Other keys pass unchanged with format 2, and an absent key becomes a null
    // pointer with format 0.
    const struct
    {
        const char* name;
        std::string key;
        std::uint32_t format;
        std::string expected;
    } cases[] = {
        {"unencrypted PKCS #8", pkcs8, 3, File("pkcs1.der")},
        {"PKCS #1", File("pkcs1.pem"), 2, File("pkcs1.pem")},
        {"encrypted PKCS #8", File("encrypted.pem"), 2, File("encrypted.pem")},
        {"begin marker without its line break", noLineBreak, 2, noLineBreak},
        {"no key", "", 0, ""},
    };
    const std::string certificate = File("cert.pem");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the holder so that it is destroyed after it; the holder's handle points
        // at this object.
        RecordingInstance instance;
        CTlsCredentialHolder holder(1, "Default");
        EXPECT_EQ(holder.IsLoaded(), 0);
        EXPECT_EQ(holder.LoadCertificateAndKey(instance, certificate.data(), certificate.size(), c.key.data(),
                                               c.key.size()),
                  0u);
        EXPECT_EQ(holder.IsLoaded(), 1);
        EXPECT_EQ(instance.certificate, certificate);
        EXPECT_EQ(instance.certificateFormat, 1u);
        EXPECT_EQ(instance.keyFormat, c.format);
        EXPECT_EQ(instance.key, c.expected);
        EXPECT_EQ(instance.keyIsNull, c.format == 0);
        EXPECT_EQ(instance.second, u"Default");
        // Goes with the holder's first argument: 1 gives 0x400 here, while the holder made with 0
        // in the next test passes 0.
        EXPECT_EQ(instance.flags, 0x400u);
    }
}

void ExpectNoHandle(const CTlsCredentialHolder& holder)
{
    try
    {
        holder.GetHandle();
        ADD_FAILURE() << "no exception";
    }
    catch (const LorvSsl::LorvSslException& error)
    {
        EXPECT_EQ(error.message(), "Credential handle is not initialized.");
        EXPECT_EQ(error.code(), 200);
        EXPECT_STREQ(error.name(), "LorvSslException");
    }
}

TEST_F(TlsCredentialHolderTest, WithoutASuccessfulLoadThereIsNoHandle)
{
    CTlsCredentialHolder holder(0, "Default");
    ExpectNoHandle(holder);
    RecordingInstance instance;
    instance.code = 203;
    EXPECT_EQ(holder.LoadCertificateAndKey(instance, "c", 1, "k", 1), 203u);
    // A load counts once attempted: after the 203 this is 1, yet GetHandle still throws. The value
    // returned by the load tells whether a handle exists.
    EXPECT_EQ(holder.IsLoaded(), 1);
    EXPECT_EQ(instance.flags, 0u);
    ExpectNoHandle(holder);
}

TEST_F(TlsCredentialHolderTest, LoadsThroughTheTlsProvider)
{
    auto instance = Brix::Testing::MakeStandInTlsProvider()->GetInstance();
    const std::string certificate = File("cert.pem");
    const std::string key = File("pkcs8.pem");
    CTlsCredentialHolder holder(0, "Default");
    // Stops here on failure, because GetHandle would throw without a credential.
    ASSERT_EQ(holder.LoadCertificateAndKey(*instance, certificate.data(), certificate.size(), key.data(),
                                           key.size()),
              0u);
    auto [status, context] = holder.GetHandle()->CreateServerContext(nullptr, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_NE(context, nullptr);
}

}  // namespace
