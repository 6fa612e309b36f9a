// What the update tests serve: a test CA with a certificate for 127.0.0.1, and a signed "new
// version" that is a real program for this machine, as the installer demands.
import { execFileSync } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

export const ARCH = { x64: 'x86_64', arm64: 'aarch64' }[process.arch] ?? process.arch

function run(command, args, cwd) {
  execFileSync(command, args, { cwd, stdio: 'pipe' })
}

// A CA and a certificate for 127.0.0.1 that it signed.
export function makeCertificates(dir) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes']
  run('openssl', ['req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '1', '-subj', '/CN=Tarnwell Test CA'], dir)
  run('openssl', ['req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1'], dir)
  writeFileSync(
    join(dir, 'server.ext'),
    'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n',
  )
  run('openssl', ['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'server.pem', '-days', '1', '-extfile', 'server.ext'], dir)
  return { ca: join(dir, 'ca.pem'), key: readFileSync(join(dir, 'server.key')), cert: readFileSync(join(dir, 'server.pem')) }
}

// The "new version": records that it ran, its process id and its arguments, then ends. The
// padding makes the download come in chunks.
export function makePackage(dir, marker) {
  writeFileSync(
    join(dir, 'new-version.c'),
    `#include <stdio.h>
#include <unistd.h>
static const char padding[200000] = {1};
int main(int argc, char** argv) {
  FILE* marker = fopen(${JSON.stringify(marker)}, "w");
  fprintf(marker, "0.2.0\\n%d\\n", (int)getpid());
  for (int i = 1; i < argc; ++i) fprintf(marker, "%s\\n", argv[i]);
  fclose(marker);
  return padding[0] - 1;
}
`,
  )
  run('cc', ['-O0', '-o', 'new-version', 'new-version.c'], dir)
  return readFileSync(join(dir, 'new-version'))
}

// Signs the package with a throw-away minisign key.
export function signPackage(dir, bytes) {
  run('minisign', ['-G', '-W', '-p', 'key.pub', '-s', 'key.sec'], dir)
  writeFileSync(join(dir, 'package'), bytes)
  run('minisign', ['-S', '-s', 'key.sec', '-m', 'package', '-t', 'tarnwell 0.2.0'], dir)
  return {
    publicKey: readFileSync(join(dir, 'key.pub')).toString('base64'),
    signature: readFileSync(join(dir, 'package.minisig')).toString('base64'),
  }
}
