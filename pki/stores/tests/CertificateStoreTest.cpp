/*
 * Tests CertificateStore against an in-memory store whose contents, callback result and revocation
 * answer each test sets. The tests cover revocation lookup, the cached certificate list and its
 * change notification, closing of a store that cannot be watched, and the built-in certificate
 * sets. FixedStore follows the enumeration contract of the real stores: each call takes back the
 * previous record and hands out a fresh copy.
 */
#include "pki/stores/CertificateStore.h"

#include "pki/chain/testing/ChainFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace Brix::Pki
{
namespace
{

/// A store of fixed certificates and revocation lists that counts its opens
/// and closes and answers a fixed revocation status.
class FixedStore : public CertStoreInterface
{
public:
    std::vector<ByteArray> Certificates;
    std::vector<CrlInfo> Crls;
    int32_t RevocationAnswer = 1;
    // Any value other than 0 makes SetCallback refuse a registration with that value.
    uint32_t CallbackResult = 0;
    int Opens = 0;
    int Closes = 0;
    StoreChangeCallback Callback = nullptr;
    void* Context = nullptr;

    bool Open() override
    {
        ++Opens;
        m_open = true;
        return true;
    }
    bool Close() override
    {
        ++Closes;
        m_open = false;
        return true;
    }
    bool IsOpen() override { return m_open; }
    CertContext* EnumCertificates(CertContext* previous) override
    {
        // The cursor holds the index of the record handed out, and it has to be read before the
        // record is freed. Index 0 is stored as a null pointer, so the start of a walk is told by
        // a null previous record and not by a null cursor.
        const size_t next = previous ? reinterpret_cast<size_t>(previous->Cursor) + 1 : 0;
        FreeCertContext(previous);
        if (next >= Certificates.size())
            return nullptr;
        CertContext source;
        // The source only borrows the bytes; CopyCertContext duplicates them, so freeing a record
        // leaves Certificates intact.
        source.Encoded = Certificates[next].Data();
        source.EncodedLength = static_cast<uint32_t>(Certificates[next].Length());
        CertContext* copy = CopyCertContext(source);
        copy->Cursor = reinterpret_cast<void*>(next);
        return copy;
    }
    CrlContext* EnumCrls(CrlContext* previous) override
    {
        const size_t next = previous ? reinterpret_cast<size_t>(previous->Cursor) + 1 : 0;
        FreeCrlContext(previous);
        if (next >= Crls.size())
            return nullptr;
        CrlContext source;
        // Borrowed like the certificate bytes: the deep copy gives the caller an Info of its own,
        // and Crls can be walked again.
        source.Info = &Crls[next];
        CrlContext* copy = CopyCrlContext(source);
        copy->Cursor = reinterpret_cast<void*>(next);
        return copy;
    }
    uint32_t SetCallback(int32_t, StoreChangeCallback function, void* context) override
    {
        // Only a registration can be refused. A null function, which clears the callback, is
        // accepted whatever CallbackResult says.
        if (function && CallbackResult != 0)
            return CallbackResult;
        Callback = function;
        Context = context;
        return 0;
    }
    bool GetCallback(int32_t kind, void** function) override
    {
        if (kind != kChangeCallback)
            return false;
        *function = reinterpret_cast<void*>(Callback);
        return true;
    }
    CountedPtr<X509Extension> GetExtendedKeyUsage(const CertContext*) override { return {}; }
    int32_t GetRevocationStatus(X509Certificate*, int64_t) override { return RevocationAnswer; }

private:
    bool m_open = false;
};

/// A revocation-list record of the intermediate naming the given serials.
struct CrlRecord
{
    ByteArray Issuer;
    std::vector<ByteArray> Serials;
    std::vector<CrlEntry> Entries;

    // The returned record points into Issuer, Serials and Entries, so this object must outlive it.
    // A second call rebuilds Entries and may leave an earlier record pointing at freed memory. The
    // record must not go to a freeing function, as it owns nothing.
    CrlInfo Make(int64_t time)
    {
        Entries.clear();
        for (const ByteArray& serial : Serials)
        {
            CrlEntry entry;
            entry.SerialNumber = StoreBlob{static_cast<uint32_t>(serial.Length()), serial.Data()};
            entry.RevocationDate = static_cast<uint64_t>(time);
            Entries.push_back(entry);
        }
        CrlInfo info;
        info.Issuer = StoreBlob{static_cast<uint32_t>(Issuer.Length()), Issuer.Data()};
        info.EntryCount = static_cast<uint32_t>(Entries.size());
        info.Entries = Entries.data();
        return info;
    }
};

class CertificateStoreTest : public ::testing::Test
{
protected:
    CountedPtr<X509Certificate> m_leaf = Testing::LoadChainCertificate("leaf.pem");
    CountedPtr<X509Certificate> m_root = Testing::LoadChainCertificate("root.pem");
    // Fixture members outlive the locals of a test body, so a CertificateStore declared there can
    // keep a pointer to this store until it is destroyed.
    FixedStore m_fixed;
};

TEST_F(CertificateStoreTest, RevocationAnswersFollowIndexStoreAndBuiltInSets)
{
    // This list shares its issuer with the next one but names another certificate's serial, so a
    // search that stopped at the first list of the issuer would miss the leaf.
    CrlRecord other{Testing::LoadChainCertificate("intermediate.pem")->GetSubject().GetEncoded(),
                    {Testing::LoadChainCertificate("localhost.pem")->GetSerialNumber()},
                    {}};
    CrlRecord holding{other.Issuer, {m_leaf->GetSerialNumber()}, {}};
    // Names the leaf's serial under an empty issuer. It must neither match nor keep the lists
    // after it from being indexed.
    CrlRecord emptyIssuer{ByteArray(), {m_leaf->GetSerialNumber()}, {}};
    // The three times differ so that the returned time shows which list answered: 777 can come
    // only from the last one.
    m_fixed.Crls = {emptyIssuer.Make(1), other.Make(2), holding.Make(777)};
    m_fixed.Certificates = {m_root->GetEncoded()};
    CertificateStore store;
    store.SetStore(&m_fixed);
    ASSERT_EQ(store.GetCertificates(0)->GetCount(), 1);

    int64_t time = 0;
    // The second list of the same issuer holds the serial; offline still finds it.
    EXPECT_EQ(store.CheckRevocation(m_leaf, &time, false), CertificateStore::kRevoked);
    EXPECT_EQ(time, 777);

    struct Case
    {
        int32_t Answer;
        bool InSecondSet;
        uint32_t Status;
    };
    // Answer 0 gives 0x40, but 0 once the root is in the second built-in set; answer 2 gives 0x4
    // and answer 1 gives 0. With the last argument of CheckRevocation false, all four cases expect
    // 0.
    for (const Case& c : {Case{0, false, 0x40}, Case{0, true, 0}, Case{2, false, 0x4}, Case{1, false, 0}})
    {
        m_fixed.RevocationAnswer = c.Answer;
        // Keeps the bytes alive while the blob points at them.
        const ByteArray der = m_root->GetEncoded();
        const CertificateBlob blob{der.Data(), static_cast<uint32_t>(der.Length())};
        // The blob is the same each time and the count decides: a case outside the second set
        // passes an empty set.
        store.SetBuiltInCertificates(&blob, c.InSecondSet ? 1 : 0, true);
        EXPECT_EQ(store.CheckRevocation(m_root, &time, true), c.Status) << c.Answer << c.InSecondSet;
        EXPECT_EQ(store.CheckRevocation(m_root, &time, false), 0u);
    }
}

TEST_F(CertificateStoreTest, ChangeNotificationDropsTheCachedList)
{
    m_fixed.Certificates = {m_root->GetEncoded()};
    CertificateStore store;
    store.SetStore(&m_fixed);
    CountedPtr<X509CertificateCollection> first = store.GetCertificates(0);
    // The same object twice means that the second request was served from the cache.
    EXPECT_EQ(store.GetCertificates(0).Get(), first.Get());
    ASSERT_NE(m_fixed.Callback, nullptr);
    m_fixed.Certificates.push_back(m_leaf->GetEncoded());
    // The test plays the store's part: it changes the contents first and then reports the change
    // with the context that was registered.
    m_fixed.Callback(m_fixed.Context);
    CountedPtr<X509CertificateCollection> second = store.GetCertificates(0);
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(second->GetCount(), 2);
    // The reload has to build a new collection, because callers may still hold the old one; theirs
    // keeps its single certificate.
    EXPECT_EQ(first->GetCount(), 1);
    EXPECT_TRUE(store.Contains(m_leaf, 0));
    EXPECT_EQ(m_fixed.Closes, 0);  // watched: kept open
}

TEST_F(CertificateStoreTest, UnwatchedStoreIsClosedAfterEveryLoad)
{
    // With the registration refused, the store has no way to report changes, so it is expected to
    // be closed again once the list is loaded.
    m_fixed.CallbackResult = CertStoreInterface::kFailure;
    CertificateStore store;
    store.SetStore(&m_fixed);
    store.GetCertificates(0);
    EXPECT_EQ(m_fixed.Opens, 1);
    EXPECT_EQ(m_fixed.Closes, 1);
}

TEST_F(CertificateStoreTest, BuiltInSetsAreAllOrNothing)
{
    CertificateStore store;
    const ByteArray der = m_root->GetEncoded();
    const uint8_t junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    const CertificateBlob good[] = {{der.Data(), static_cast<uint32_t>(der.Length())}};
    // The valid certificate comes first, so the call fails only after a usable entry has been
    // seen.
    const CertificateBlob mixed[] = {good[0], {junk, sizeof junk}};
    ASSERT_TRUE(store.SetBuiltInCertificates(good, 1, false));
    EXPECT_FALSE(store.SetBuiltInCertificates(mixed, 2, false));
    // The failed call must leave the earlier set in place: still one certificate, neither none nor
    // two.
    EXPECT_EQ(store.GetCertificates(1)->GetCount(), 1);
    EXPECT_TRUE(store.Contains(m_root, 1));
    EXPECT_FALSE(store.Contains(m_root, 2));
    // Without a store the list is built-in set 1.
    EXPECT_EQ(store.GetCertificates(0)->GetCount(), 1);
}

}  // namespace
}  // namespace Brix::Pki
