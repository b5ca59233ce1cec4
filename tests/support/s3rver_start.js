// Runs the tests' S3 server on 127.0.0.1 with its data in the folder named
// by the first argument, over TLS with the key and certificate files named
// by the second and third when given; writes the port as its first line.
'use strict';

const fs = require('fs');
const S3rver = require('./s3rver/node_modules/s3rver');
const { DUMMY_ACCOUNT } = require('./s3rver/node_modules/s3rver/lib/models/account');

const [directory, key, cert] = process.argv.slice(2);
// A client that signs with another key ID (QUELVAR_S3RVER_KEY_ID) but the
// same secret is let in as the same account.
const keyId = process.env.QUELVAR_S3RVER_KEY_ID;
if (keyId) DUMMY_ACCOUNT.createKeyPair(keyId, 'S3RVER');
const tls = key && cert ? { key: fs.readFileSync(key), cert: fs.readFileSync(cert) } : {};
new S3rver({ address: '127.0.0.1', port: 0, silent: true, directory, ...tls })
  .run()
  .then(({ port }) => process.stdout.write(`${port}\n`))
  .catch(error => {
    process.stderr.write(`${error}\n`);
    process.exit(1);
  });
