// libFuzzer target: a revocation list read from arbitrary bytes the way the
// system directory store reads one (DER, or the "X509 CRL" PEM block when the
// first byte is '-'), its entries' times converted, the record copied and put
// into a revocation index, and every entry with a serial number looked up
// there again: an entry that was read must be found.
#include "pki/certificates/PemDecode.h"
#include "pki/stores/CrlRecord.h"
#include "pki/stores/RevocationIndex.h"
#include "pki/stores/StoreRecords.h"
#include "pki/stores/X509Crl.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

using namespace Brix::Pki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteArray input;
    if (size == 0 || !input.Assign(static_cast<int64_t>(size), data))
        return 0;
    ByteArray der;
    if (data[0] == '-')
    {
        if (!PemDecode("X509 CRL", input, der))
            return 0;
    }
    else
        der = input;
    CountedPtr<X509Crl> crl = X509Crl::Parse(der);
    if (!crl)
        return 0;

    const ByteArray& issuer = crl->GetIssuer().GetEncoded();
    CrlContext* record = MakeCrlRecord(*crl);
    if (!record)
        return 0;

    CRLInfoList index;
    if (AddCrlInfo(index, *record->Info))
    {
        for (int64_t i = 0; i < crl->GetEntryCount(); ++i)
        {
            const ByteArray& serial = crl->GetEntry(i)->SerialNumber.GetContent();
            if (!serial.IsEmpty() && !FindRevocation(index, issuer, serial, nullptr))
                abort();
        }
    }
    DestroyCrlInfos(index);
    FreeCrlContext(record);
    return 0;
}
