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
import { spawnSync } from 'node:child_process';
import { mkdir, readdir, readFile, stat, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { endBySignal, homeEnvironment, launch, makeJob, required, scratchHome, screenshot, skipWithoutBrowser,
  startServer } from './harness.mjs';
import {
  apply, browseDialog, chooseKind, dialogGone, dialogListed, dialogStatus, locationRow, locationShows, openPanel, typeInto,
} from './wizardpanel.mjs';

const limit = 60000;
const jobName = 'Remote job';
const quelvar = () => join(required('QUELVAR_STAGE'), 'bin/quelvar');

// The profile page over a job whose second folder is still local, and the
// server of the kind, serving a folder that holds one folder to list.
async function remoteWorld(kind, extraEnvironment = {}) {
  const made = {};
  made.world = await launch(quelvar(), async (scratch) => {
    const left = join(scratch, 'left');
    await mkdir(left, { recursive: true });
    await mkdir(join(scratch, 'right'));
    await writeFile(join(left, 'hello.txt'), 'hello');
    makeJob(scratch, jobName, left, join(scratch, 'right'), ['--log-to-file']);
    made.server = typeof kind === 'function' ? await kind() : await startServer(kind);
    made.served = made.server.root;
    if (made.served) await mkdir(join(made.served, 'existing'));
    if (made.server.hostKey) {
      await writeFile(join(scratch, 'known_hosts'), `[${made.server.host}]:${made.server.port} ${made.server.hostKey}`);
    }
    return ['-l'];
  }, (scratch) => ({
    ...homeEnvironment(scratch), QUELVAR_KNOWN_HOSTS: join(scratch, 'known_hosts'), ...extraEnvironment,
  }));
  if (made.world.skip) return made;
  made.page = await made.world.openPage();
  made.page.on('pageerror', (error) => console.log('PAGEERROR', error.message));
  await made.page.setViewportSize({ width: 1024, height: 900 });
  await made.page.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limit });
  return made;
}

async function closeWorld(made) {
  await made.world?.close();
  await made.server?.stop();
}

// A world the test cannot use says why.
async function skipped(made, t) {
  if (skipWithoutBrowser(made.world, t)) return true;
  if (!made.server.skip) return false;
  t.skip(made.server.skip);
  return true;
}

// Browses the location: the dialog lists the served folder, makes a folder
// in it and ends on it; the location is then that folder.
async function browseAndMakeFolder(page, name, shotName) {
  await page.click(`${locationRow} button.helper`);
  await dialogListed(page, 'existing');
  if (shotName) await screenshot(page, shotName);
  await page.fill(`${browseDialog} [data-control="222"]`, name);
  await page.click(`${browseDialog} [data-control="223"]`);
  await page.waitForSelector(`${browseDialog} li.selected:text-is(${JSON.stringify(name)})`, { timeout: limit });
  await page.waitForSelector(`${browseDialog} [data-control="1"]:not([disabled])`, { timeout: limit });
  await page.click(`${browseDialog} [data-control="1"]`);
  await dialogGone(page);
  await locationShows(page, name, { ending: true });
  await apply(page);
  await locationShows(page, name, { ending: true });
}

// The application saves its profile as it ends; the job then runs from the
// command line as a system task runs it.
async function endAndRun(made) {
  await endBySignal(made.world.program);
  return spawnSync(quelvar(), ['-e', '-m', '-l', '-s', jobName],
    { env: made.world.environment, encoding: 'utf8', timeout: limit });
}

async function traceLog(made) {
  const log = await readFile(join(scratchHome(made.world.scratch), '.config/quelvar/_QUELVAR/default.log'), 'utf8');
  assert.notEqual(log, '', 'the trace log is written');
  return log;
}

async function holdsNoSecret(made, secret) {
  const page = made.page;
  const values = await page.$$eval('input', (inputs) => inputs.map((input) => input.value + input.placeholder));
  assert.ok(!(await page.content()).includes(secret) && !values.some((value) => value.includes(secret)),
    'the page holds no password');
  assert.ok(!(await page.evaluate(() => document.body.innerText)).includes(secret), 'no password shows');
}

// Each kind's address of the served folder: the FTP and WebDAV ports go in
// it, the SFTP one only in its row.
const kinds = [
  { name: 'FTP', kind: 4, server: 'ftp', address: (at) => `ftp://${at.host}:${at.port}/`, portRow: true, shots: true },
  { name: 'SFTP', kind: 5, server: 'sftp', address: (at) => `sftp://${at.host}/`, portRow: true },
  { name: 'WebDAV', kind: 8, server: 'webdav', address: (at) => `http://${at.host}:${at.port}${at.path}` },
];

describe('a job folder on a server', () => {
  for (const each of kinds) {
    test(`${each.name}: made through the panel and the dialog, and the job runs there`, async (t) => {
      const made = await remoteWorld(each.server);
      t.after(() => closeWorld(made));
      if (await skipped(made, t)) return;
      const { page, server } = made;
      await openPanel(page, jobName);
      await chooseKind(page, each.kind, 'User name');
      await page.fill(`${locationRow} input`, each.address(server));
      await apply(page);
      if (each.portRow) await typeInto(page, 'Port', String(server.port));
      await typeInto(page, 'User name', server.user);
      await typeInto(page, 'Password', server.password);
      await apply(page);
      await page.waitForSelector(`${locationRow} input`, { timeout: limit });
      if (each.shots) await screenshot(page, 'wizard-ftp-panel');
      await browseAndMakeFolder(page, 'Made here', each.shots ? 'wizard-ftp-dialog-listing' : null);
      assert.ok((await stat(join(made.served, 'Made here'))).isDirectory(), 'the dialog made the folder on the server');
      await holdsNoSecret(made, server.password);
      const run = await endAndRun(made);
      assert.equal(run.status, 0, run.stdout + run.stderr);
      assert.equal(await readFile(join(made.served, 'Made here', 'hello.txt'), 'utf8'), 'hello');
      assert.ok(!(await traceLog(made)).includes(server.password), 'the trace log holds no password');
      assert.ok(!run.stdout.includes(server.password) && !run.stderr.includes(server.password));
    });
  }
});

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

// What the status line shows while a task runs.
const busyTexts = ['Opening ', 'Reading the folder '];

// The dialog failed: its status line says why and only Cancel is left.
async function dialogFailed(page) {
  await page.waitForFunction(({ selector, busy }) => {
    const text = document.querySelector(`${selector} .status`)?.textContent ?? '';
    return text !== '' && !busy.some((start) => text.startsWith(start));
  }, { selector: browseDialog, busy: busyTexts }, { timeout: 2 * limit });
  for (const control of [1, 222, 223, 224]) {
    const disabled = await page.$eval(`${browseDialog} [data-control="${control}"]`,
      (made) => made.disabled === true || made.classList.contains('disabled'));
    assert.ok(disabled, `control ${control} is disabled`);
  }
  assert.equal(await page.isDisabled(`${browseDialog} [data-control="2"]`), false);
  return dialogStatus(page);
}

async function cancelDialog(page) {
  await page.click(`${browseDialog} [data-control="2"]`);
  await dialogGone(page);
}

async function openDialog(page) {
  await page.click(`${locationRow} button.helper`);
  await page.waitForSelector(`${browseDialog}[open]`, { timeout: limit });
}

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
      const made = await remoteWorld(silentServer, { QUELVAR_HTTP_IDLE_SECONDS: '15' });
      t.after(() => closeWorld(made));
      if (await skipped(made, t)) return;
      const { page, server } = made;
      const location = await pointAtFtp(page, server.port, server.user, server.password);
      await openDialog(page);
      await page.waitForFunction((selector) => document.querySelector(`${selector} .status`)?.textContent
        .startsWith('Opening '), browseDialog, { timeout: limit });
      await cancelDialog(page);
      assert.ok(server.held() > 0, 'the dialog ended while its session was still opening');
      assert.equal(await page.inputValue(`${locationRow} input`), location);

      await openDialog(page);
      const timedOut = await dialogFailed(page);
      assert.match(timedOut, /time(d)?[ -]?out/i, 'the backend\'s time-out');
      await cancelDialog(page);
      assert.equal(await page.inputValue(`${locationRow} input`), location);
      assert.ok(!(await traceLog(made)).includes(server.password), 'the trace log holds no password');
    });
});
