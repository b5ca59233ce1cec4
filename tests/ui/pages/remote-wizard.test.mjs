// The location panel over the tests' own servers on loopback, in a real
// browser: `quelvar` on a scratch home with a job of two local folders. The
// user points the job's second folder at a server of each kind through the
// panel, browses it in the program's dialog and makes a folder there; the
// application, ended, has the location in its profile, and a command-line
// run of the job puts the file of the first folder on the server's disk.
// A server that refuses the login, is stopped or never answers leaves the
// dialog with its text in the status line and only Cancel, and the folder as
// it was. No password shows in the page or the trace log.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { screenshot } from './harness.mjs';
import {
  apply, browseDialog, cancelDialog, chooseKind, dialogFailed, locationRow, openDialog, openPanel, typeInto,
} from './wizardpanel.mjs';
import {
  browseAndMakeFolder, closeWorld, endAndRun, holdsNoSecret, jobName, remoteWorld, skipped, traceLog,
} from './remoteworld.mjs';

const limit = 60000;

// Each kind's address of the served folder (the FTP and WebDAV ports go in
// it, the SFTP one only in its row), the rows of its login, and where the
// server keeps a folder and a file: S3's are objects in s3rver's files, its
// folder to list made by another client.
const logins = [['User name', 'user'], ['Password', 'password']];
const kinds = [
  { name: 'FTP', kind: 4, server: 'ftp', address: (at) => `ftp://${at.host}:${at.port}/`, portRow: true, shots: true },
  { name: 'SFTP', kind: 5, server: 'sftp', address: (at) => `sftp://${at.host}/`, portRow: true },
  { name: 'WebDAV', kind: 8, server: 'webdav', address: (at) => `http://${at.host}:${at.port}${at.path}` },
  {
    name: 'S3', kind: 6, server: 's3', address: (at) => `https://${at.bucket}.s3.amazonaws.com/`, madeByServer: true,
    logins: [['Access key ID', 'user'], ['Secret access key', 'password']],
    fileOnDisk: (folder, name) => join(folder, `${name}._S3rver_object`),
  },
];

// Answers once `check` holds, polled; false when it still does not at `end`
// (a Date.now() time).
async function holdsBy(check, end) {
  for (; !check(); await new Promise((resolve) => setTimeout(resolve, 50)))
    if (Date.now() > end) return false;
  return true;
}

// A server on loopback that takes connections and never answers; it counts
// the connections a client still holds open.
async function silentServer() {
  const held = new Set();
  const server = createServer((socket) => {
    held.add(socket);
    socket.on('close', () => held.delete(socket));
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port, user: 'nobody', password: 'silent secret 5',
    held: () => held.size,
    stop: async () => {
      for (const socket of held) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// The FTP wizard of the second folder, pointed at the server's root.
async function pointAtFtp(page, port, user, password) {
  await openPanel(page, jobName);
  await chooseKind(page, 4, 'Port');
  await page.fill(`${locationRow} input`, 'ftp://127.0.0.1/');
  await apply(page);
  await typeInto(page, 'Port', String(port));
  await typeInto(page, 'User name', user);
  await typeInto(page, 'Password', password);
  await apply(page);
  await page.waitForSelector(`${locationRow} input`, { timeout: limit });
  return page.inputValue(`${locationRow} input`);
}

// Every case has a world of its own (program, scratch home, browser context,
// server on a port of its own). They run one after another: run side by
// side in CI, all six pages once stood at their entry address for the whole
// wait, and the suite is not the longest entry either way.
describe('the location panel over the servers', () => {
  describe('a job folder on a server', () => {
    for (const each of kinds) {
      test(`${each.name}: made through the panel and the dialog, and the job runs there`, async (t) => {
        const made = await remoteWorld(each.server, { existing: !each.madeByServer });
        t.after(() => closeWorld(made));
        if (await skipped(made, t)) return;
        const { page, server } = made;
        const rows = each.logins ?? logins;
        await openPanel(page, jobName);
        await chooseKind(page, each.kind, rows[0][0]);
        await page.fill(`${locationRow} input`, each.address(server));
        await apply(page);
        if (each.portRow) await typeInto(page, 'Port', String(server.port));
        for (const [caption, field] of rows) await typeInto(page, caption, server[field]);
        await apply(page);
        await page.waitForSelector(`${locationRow} input`, { timeout: limit });
        if (each.shots) await screenshot(page, 'wizard-ftp-panel');
        await browseAndMakeFolder(page, 'Made here', { shotName: each.shots ? 'wizard-ftp-dialog-listing' : null });
        assert.ok((await stat(join(made.served, 'Made here'))).isDirectory(),
          'the dialog made the folder on the server');
        await holdsNoSecret(made, server.password);
        const run = await endAndRun(made);
        assert.equal(run.status, 0, run.stdout + run.stderr);
        const stored = (each.fileOnDisk ?? join)(join(made.served, 'Made here'), 'hello.txt');
        assert.equal(await readFile(stored, 'utf8'), 'hello');
        assert.ok(!(await traceLog(made)).includes(server.password), 'the trace log holds no password');
        assert.ok(!run.stdout.includes(server.password) && !run.stderr.includes(server.password));
      });
    }
  });

  describe('a server that fails the dialog', () => {
    test('FTP: a refused login and a stopped server show their text, leave only Cancel and the folder as it was',
      async (t) => {
        const made = await remoteWorld('ftp');
        t.after(() => closeWorld(made));
        if (await skipped(made, t)) return;
        const { page, server } = made;
        const wrong = 'not the password 3';
        const location = await pointAtFtp(page, server.port, server.user, wrong);
        await openDialog(page);
        const refused = await dialogFailed(page);
        assert.match(refused, /^530 /, 'the server\'s own text');
        assert.ok(!refused.includes(wrong), refused);
        await screenshot(page, 'wizard-ftp-dialog-error');
        await holdsNoSecret(made, wrong);
        await cancelDialog(page);
        assert.equal(await page.inputValue(`${locationRow} input`), location);
        assert.deepEqual(await readdir(made.served), ['existing']);

        // A wizard needs no server to apply.
        await server.stop();
        await typeInto(page, 'Password', server.password);
        await apply(page);
        await page.waitForSelector(`${locationRow} input`, { timeout: limit });
        assert.equal(await page.inputValue(`${locationRow} input`), location);
        await openDialog(page);
        const unreachable = await dialogFailed(page);
        assert.match(unreachable, /connect/i, 'the system\'s text');
        await cancelDialog(page);
        assert.equal(await page.inputValue(`${locationRow} input`), location);
        await holdsNoSecret(made, server.password);
        const log = await traceLog(made);
        assert.ok(!log.includes(server.password) && !log.includes(wrong), 'the trace log holds no password');
      });

    test('FTP: Cancel ends a dialog still opening at once, and a server that never answers ends in the time-out',
      async (t) => {
        // The backend's time-out: long beside a click, short enough to wait for.
        const idleSeconds = 15;
        const made = await remoteWorld(silentServer,
          { extraEnvironment: { QUELVAR_HTTP_IDLE_SECONDS: String(idleSeconds) } });
        t.after(() => closeWorld(made));
        if (await skipped(made, t)) return;
        const { page, server } = made;
        const location = await pointAtFtp(page, server.port, server.user, server.password);
        await openDialog(page);
        await page.waitForFunction((selector) => document.querySelector(`${selector} .status`)?.textContent
          .startsWith('Opening '), browseDialog, { timeout: limit });
        assert.ok(await holdsBy(() => server.held() > 0, Date.now() + limit), 'the session connected');
        const cancelled = Date.now();
        await cancelDialog(page);
        // Both well within the time-out: the dialog ends at once, and the
        // cancelled opening lets its connection go.
        assert.ok(await holdsBy(() => server.held() === 0, cancelled + idleSeconds * 1000 / 2),
          'the dialog and its opening ended at once');
        assert.equal(await page.inputValue(`${locationRow} input`), location);

        await openDialog(page);
        const timedOut = await dialogFailed(page);
        assert.match(timedOut, /time(d)?[ -]?out/i, 'the backend\'s time-out');
        await cancelDialog(page);
        assert.equal(await page.inputValue(`${locationRow} input`), location);
        assert.ok(!(await traceLog(made)).includes(server.password), 'the trace log holds no password');
      });
  });
});
