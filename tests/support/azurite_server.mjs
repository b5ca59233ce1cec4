// azurite's blob service of the tests, run by server_host.mjs: in memory, on
// 127.0.0.1 at a free port, over TLS with the certificate and key files the
// first two arguments name, knowing the accounts the third gives ("name:key",
// as AZURITE_ACCOUNTS takes them). Each server keeps its blobs apart from
// every other's. No access log: writing a line a request takes azurite a
// third of its time.
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const blob = './azurite/node_modules/azurite/dist/src/blob/';
const BlobConfiguration = require(`${blob}BlobConfiguration`).default;
const BlobServer = require(`${blob}BlobServer`).default;
const { DEFAULT_BLOB_PERSISTENCE_ARRAY } = require(`${blob}utils/constants`);
const { MemoryExtentChunkStore, DEFAULT_EXTENT_MEMORY_LIMIT } = require(
  './azurite/node_modules/azurite/dist/src/common/persistence/MemoryExtentStore');

let started = 0;

export async function start([cert, key, accounts]) {
  // azurite reads its accounts from the environment, now and again later.
  process.env.AZURITE_ACCOUNTS = accounts;
  // Names of the server's own in-memory databases.
  const names = `server${++started}`;
  const config = new BlobConfiguration(
    '127.0.0.1', 0, undefined, path.join(names, 'blob.json'), path.join(names, 'extent.json'),
    DEFAULT_BLOB_PERSISTENCE_ARRAY, false, undefined, false, undefined, false, false, cert, key,
    undefined, undefined, false, true, new MemoryExtentChunkStore(DEFAULT_EXTENT_MEMORY_LIMIT));
  const server = new BlobServer(config);
  await server.start();
  return {
    line: String(server.httpServer.address().port),
    stop: async () => {
      const closed = server.close();
      server.httpServer.closeAllConnections();
      await closed;
    },
  };
}
