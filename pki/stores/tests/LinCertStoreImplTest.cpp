/*
 * Tests the directory-backed certificate store on temporary directories filled with PEM, DER and
 * revocation-list files. The tests walk the store through its enumeration calls, where handing a
 * record back both frees it and asks for the next, and check which files yield records, what
 * reopening does to a walk and which callback registrations are accepted.
 */
#include "pki/stores/LinCertStoreImpl.h"

#include "pki/chain/testing/ChainFixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Brix::Pki
{
namespace
{

using Testing::ReadChainFile;
using Testing::TemporaryDirectory;

void Write(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // store reads it.
    std::ofstream(path, std::ios::binary) << text;
}

int CountCertificates(CertStoreInterface& store)
{
    int count = 0;
    // Each record goes back into the next call, so a walk that runs to null leaves nothing for the
    // caller to free.
    for (CertContext* context = store.EnumCertificates(nullptr); context;
         context = store.EnumCertificates(context))
        ++count;
    return count;
}

TEST(LinCertStoreImplTest, LoadsEveryBlockOfABundleAndDropsDuplicatesWhenAsked)
{
    TemporaryDirectory directory;
    Write(directory.Path() + "/bundle.pem", ReadChainFile("root.pem") + "text between blocks\n" +
                                                ReadChainFile("intermediate.pem") +
                                                ReadChainFile("leaf.pem"));
    // The same certificate under a second name, which makes it the duplicate that the check has to
    // drop.
    directory.Copy("root.pem", "root-again.pem");
    // A block whose end marker is missing ends the file; the block before it stays.
    const std::string leaf = ReadChainFile("localhost.pem");
    // One whole certificate followed by the first half of another, which therefore has no end
    // marker.
    Write(directory.Path() + "/cut.pem", ReadChainFile("selfsigned.pem") + leaf.substr(0, leaf.size() / 2));
    // DER without PEM armour is not loaded.
    const ByteArray der = Testing::LoadDer("revoked.pem");
    Write(directory.Path() + "/der.cer",
          std::string(reinterpret_cast<const char*>(der.Data()), der.Length()));

    // The bundle gives root, intermediate and leaf, and cut.pem gives the self-signed one: 4
    // distinct certificates. Without the duplicate check root-again.pem counts too, which makes 5.
    // The halved block and the DER file add nothing in either case.
    for (auto [duplicateCheck, expected] : {std::pair{1, 4}, std::pair{0, 5}})
    {
        auto store = Testing::MakeDirectoryStore(directory.Path(), 5000, duplicateCheck);
        EXPECT_EQ(store->EnumCertificates(nullptr), nullptr);  // not open yet
        ASSERT_TRUE(store->Open());
        EXPECT_EQ(CountCertificates(*store), expected) << duplicateCheck;
        // A finished walk leaves no cursor: walking again gives the same count.
        EXPECT_EQ(CountCertificates(*store), expected);
    }
}

TEST(LinCertStoreImplTest, RevocationListsWithEntriesAreHandedOut)
{
    TemporaryDirectory directory;
    directory.Copy("revoked.crl", "revoked.crl");
    directory.Copy("empty.crl", "empty.crl");
    auto store = Testing::MakeDirectoryStore(directory.Path());
    ASSERT_TRUE(store->Open());
    CrlContext* context = store->EnumCrls(nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->Info, nullptr);
    EXPECT_EQ(context->Info->EntryCount, 1u);
    auto revoked = Testing::LoadChainCertificate("revoked.pem");
    // The record carries the bare serial bytes with a length, so both are compared with the
    // certificate's serial.
    EXPECT_TRUE(revoked->GetSerialNumber().Equals(context->Info->Entries[0].SerialNumber.Length,
                                                  context->Info->Entries[0].SerialNumber.Data));
    // Greater than the start of validity minus one tick of 100 ns, which for whole ticks means at
    // or after that start.
    EXPECT_GT(context->Info->Entries[0].RevocationDate, UnixSecondsToFileTime(revoked->GetNotBefore()) - 1);
    // The list without revoked certificates does not parse and is skipped.
    EXPECT_EQ(store->EnumCrls(context), nullptr);
}

TEST(LinCertStoreImplTest, MissingDirectoryFailsOpenAndRecordsAfterCloseEndTheWalk)
{
    auto missing = Testing::MakeDirectoryStore("/nonexistent/brix-certificates");
    EXPECT_FALSE(missing->Open());
    EXPECT_FALSE(missing->IsOpen());

    TemporaryDirectory directory;
    directory.Copy("root.pem", "root.pem");
    directory.Copy("leaf.pem", "leaf.pem");
    auto store = Testing::MakeDirectoryStore(directory.Path());
    ASSERT_TRUE(store->Open());
    // The record is a copy owned by the caller, so it stays usable across the close below; only
    // its position in the store is lost.
    CertContext* first = store->EnumCertificates(nullptr);
    ASSERT_NE(first, nullptr);
    store->Close();
    ASSERT_TRUE(store->Open());
    // The cursor is unknown after the reopen: the record is freed and the walk ends.
    EXPECT_EQ(store->EnumCertificates(first), nullptr);
}

TEST(LinCertStoreImplTest, OnlyTheChangeCallbackKindIsAccepted)
{
    TemporaryDirectory directory;
    auto store = Testing::MakeDirectoryStore(directory.Path());
    EXPECT_EQ(store->SetCallback(
                  2, [](void*) {}, nullptr),
              CertStoreInterface::kFailure);
    EXPECT_EQ(store->SetCallback(
                  1, [](void*) {}, nullptr),
              0u);
    // The watcher refuses a second start while it runs.
    EXPECT_EQ(store->SetCallback(
                  1, [](void*) {}, nullptr),
              CertStoreInterface::kFailure);
    // A null function removes the callback, after which a new registration is accepted again.
    EXPECT_EQ(store->SetCallback(1, nullptr, nullptr), 0u);
    EXPECT_EQ(store->SetCallback(
                  1, [](void*) {}, nullptr),
              0u);
}

}  // namespace
}  // namespace Brix::Pki
