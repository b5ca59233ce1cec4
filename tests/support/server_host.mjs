// Runs the node servers of one test binary in one process, as
// server_host.py runs the Python ones and with its requests: starting node
// and loading a server's packages costs more than most test cases spend on
// the server. Every server still is one of its own, on its own port with its
// own data, and when it stops its listener and connections close.
//
// Requests come on descriptor 3, one JSON object a line, each answered with
// one line there, in order:
//   {"start": MODULE, "arguments": [...]}  -> {"id": N, "line": FIRST_LINE}
//   {"stop": N}                            -> {}
//   {"loads": MODULE}                      -> {} when the module loads
// MODULE is a file beside this one whose start(arguments) resolves to what
// the server tells first (its port) and a function that stops it. A request
// that fails is answered with {"error": TEXT}. When descriptor 3 closes (the
// binary ends, however), every server stops and the host ends.
import net from 'node:net';
import readline from 'node:readline';

const control = new net.Socket({ fd: 3, readable: true, writable: true });
const servers = new Map();
let started = 0;

function load(name) {
  return import(new URL(name, import.meta.url));
}

async function handle(request) {
  if (request.start !== undefined) {
    const { line, stop } = await (await load(request.start)).start(request.arguments);
    servers.set(++started, stop);
    return { id: started, line };
  }
  if (request.stop !== undefined) {
    const stop = servers.get(request.stop);
    servers.delete(request.stop);
    if (stop) await stop();
    return {};
  }
  await load(request.loads);
  return {};
}

// One request at a time, in the order they came.
let queue = Promise.resolve();
readline.createInterface({ input: control }).on('line', (line) => {
  queue = queue.then(async () => {
    let reply;
    try {
      reply = await handle(JSON.parse(line));
    } catch (error) {
      reply = { error: String((error && error.stack) || error) };
    }
    control.write(`${JSON.stringify(reply)}\n`);
  });
}).on('close', () => {
  queue = queue.then(async () => {
    await Promise.allSettled([...servers.values()].map((stop) => stop()));
    process.exit(0);
  });
});

// A fault in one server's request is that server's, not the host's.
process.on('uncaughtException', (error) => process.stderr.write(`${error.stack || error}\n`));
process.on('unhandledRejection', (error) => process.stderr.write(`${error}\n`));
