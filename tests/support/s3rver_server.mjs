// The tests' S3 server, run by server_host.mjs: s3rver on 127.0.0.1 with its
// data in the folder the first argument names, over TLS with the key and
// certificate files the second and third name when given. A fourth names
// another key ID that is let in, with s3rver's own secret, as s3rver's own
// account while the server runs.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);
const S3rver = require('./s3rver/node_modules/s3rver');
const { DUMMY_ACCOUNT } = require('./s3rver/node_modules/s3rver/lib/models/account');
const FilesystemStore = require('./s3rver/node_modules/s3rver/lib/stores/filesystem');

// s3rver reads a folder whole after each object it deletes from it, to see
// whether the folder is left empty, so removing a folder of thousands of
// objects took time quadratic in their number; and a multi-object delete,
// which deletes its keys all at once, failed where two of them emptied the
// same folder and the second found it gone. rmdir refuses a folder that is
// not empty: the same test at no cost, and a folder another deletion removed
// first is left as it is.
FilesystemStore.prototype.deleteObject = async function deleteObject(bucket, key) {
  await Promise.all(['object', 'object.md5', 'metadata.json'].map((resource) =>
    fs.promises.unlink(this.getResourcePath(bucket, key, resource)).catch((error) => {
      if (error.code !== 'ENOENT') throw error;
    })));
  const folders = key.split('/');
  folders.pop();
  for (; folders.length; folders.pop()) {
    try {
      await fs.promises.rmdir(path.join(this.getBucketPath(bucket), ...folders));
    } catch (error) {
      if (error.code === 'ENOTEMPTY' || error.code === 'ENOENT') return;
      throw error;
    }
  }
};

// The account is one for every server of the process: a key ID stays known
// while a server that asked for it runs.
const keyUsers = new Map();

function letIn(keyId) {
  keyUsers.set(keyId, (keyUsers.get(keyId) || 0) + 1);
  if (keyId !== 'S3RVER') DUMMY_ACCOUNT.createKeyPair(keyId, 'S3RVER');
}

function shutOut(keyId) {
  const users = keyUsers.get(keyId) - 1;
  if (users > 0) {
    keyUsers.set(keyId, users);
    return;
  }
  keyUsers.delete(keyId);
  if (keyId !== 'S3RVER') DUMMY_ACCOUNT.revokeAccessKey(keyId);
}

export async function start([directory, key, cert, keyId]) {
  const tls = key && cert ? { key: fs.readFileSync(key), cert: fs.readFileSync(cert) } : {};
  const server = new S3rver({ address: '127.0.0.1', port: 0, silent: true, directory, ...tls });
  const { port } = await server.run();
  if (keyId) letIn(keyId);
  return {
    line: String(port),
    stop: async () => {
      if (keyId) shutOut(keyId);
      const closed = server.close();
      server.httpServer.closeAllConnections();
      await closed;
    },
  };
}
