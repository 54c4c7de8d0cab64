// Makes the ML-DSA-65 self-signed certificate fixture of the certificate tests
// with an independent implementation (npm package @noble/post-quantum 0.5.2,
// pure ML-DSA with an empty context). Not run by the build; run once and
// commit its output:
//   npm install @noble/post-quantum@0.5.2 && node make-mldsa-certificate.mjs
// It writes mldsa-65.der beside itself: subject and issuer
// C=SK, O="Test, Inc.", CN=hub.example.test, serial 65.
import { ml_dsa65 } from '@noble/post-quantum/ml-dsa.js';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

function length(n) {
  if (n < 0x80) return [n];
  const bytes = [];
  for (let v = n; v > 0; v >>= 8) bytes.unshift(v & 0xff);
  return [0x80 | bytes.length, ...bytes];
}
function tlv(tag, content) {
  return [tag, ...length(content.length), ...content];
}
const seq = (...items) => tlv(0x30, items.flat());
const set = (...items) => tlv(0x31, items.flat());
const text = (s) => [...new TextEncoder().encode(s)];
function oid(dotted) {
  const arcs = dotted.split('.').map(Number);
  const out = [arcs[0] * 40 + arcs[1]];
  for (const arc of arcs.slice(2)) {
    const groups = [];
    let v = arc;
    do { groups.unshift(v & 0x7f); v = Math.floor(v / 128); } while (v > 0);
    for (let i = 0; i < groups.length - 1; i++) groups[i] |= 0x80;
    out.push(...groups);
  }
  return tlv(0x06, out);
}
const attribute = (type, tag, value) => set(seq(oid(type), tlv(tag, text(value))));

const algorithm = seq(oid('2.16.840.1.101.3.4.3.18'));
const name = seq(attribute('2.5.4.6', 0x13, 'SK'), attribute('2.5.4.10', 0x0c, 'Test, Inc.'),
                 attribute('2.5.4.3', 0x0c, 'hub.example.test'));
const validity = seq(tlv(0x17, text('260101000000Z')), tlv(0x17, text('360101000000Z')));
const keys = ml_dsa65.keygen(new Uint8Array(32).fill(65));
const spki = seq(algorithm, tlv(0x03, [0, ...keys.publicKey]));
const tbs = seq(tlv(0xa0, tlv(0x02, [2])), tlv(0x02, [65]), algorithm, name, validity, name, spki);
const signature = ml_dsa65.sign(new Uint8Array(tbs), keys.secretKey);
if (!ml_dsa65.verify(signature, new Uint8Array(tbs), keys.publicKey)) throw new Error('ML-DSA-65 does not verify');
const certificate = seq(tbs, algorithm, tlv(0x03, [0, ...signature]));
writeFileSync(join(here, 'mldsa-65.der'), new Uint8Array(certificate));
