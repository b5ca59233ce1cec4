// Runs the tests' S3 server on 127.0.0.1 with its data in the folder named
// by the first argument; writes the port as its first line.
'use strict';

const S3rver = require('./s3rver/node_modules/s3rver');

new S3rver({ address: '127.0.0.1', port: 0, silent: true, directory: process.argv[2] })
  .run()
  .then(({ port }) => process.stdout.write(`${port}\n`))
  .catch(error => {
    process.stderr.write(`${error}\n`);
    process.exit(1);
  });
