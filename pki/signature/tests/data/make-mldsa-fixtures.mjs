// Makes the ML-DSA fixtures of the signature tests with an independent
// implementation (npm package @noble/post-quantum 0.5.2, pure ML-DSA with an
// empty context). Not run by the build; run once and commit its output:
//   npm install @noble/post-quantum@0.5.2 && node make-mldsa-fixtures.mjs
// It writes mldsa-<set>.pub (public key), mldsa-<set>.sig (signature) and
// mldsa-message.txt (the signed bytes) beside itself.
import { ml_dsa44, ml_dsa65, ml_dsa87 } from '@noble/post-quantum/ml-dsa.js';
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const message = new TextEncoder().encode('Signed with ML-DSA for the signature library tests.\n');
writeFileSync(join(here, 'mldsa-message.txt'), message);

const sets = { 44: ml_dsa44, 65: ml_dsa65, 87: ml_dsa87 };
for (const [name, set] of Object.entries(sets)) {
  const seed = new Uint8Array(32).fill(Number(name));
  const keys = set.keygen(seed);
  const signature = set.sign(message, keys.secretKey);
  if (!set.verify(signature, message, keys.publicKey)) throw new Error(`ML-DSA-${name} does not verify`);
  writeFileSync(join(here, `mldsa-${name}.pub`), keys.publicKey);
  writeFileSync(join(here, `mldsa-${name}.sig`), signature);
}
