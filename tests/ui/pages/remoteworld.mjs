// A job whose second folder a suite points at one of the tests' own servers:
// `quelvar` on a scratch home with a job of two local folders, the server
// with what the program needs in its environment to reach it, and what the
// suites check once the user is done: the run from the command line, the
// trace log, and secrets held nowhere in the page.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  endBySignal, homeEnvironment, launch, makeJob, required, scratchHome, screenshot, skipWithoutBrowser, startServer,
} from './harness.mjs';
import { apply, browseDialog, dialogGone, dialogListed, locationRow, locationShows } from './wizardpanel.mjs';

const limit = 60000;
export const jobName = 'Remote job';
export const quelvar = () => join(required('QUELVAR_STAGE'), 'bin/quelvar');

// The profile page over a job whose second folder is still local, and the
// server of the kind (or the one `kind` starts), serving a folder that holds
// one folder to list unless `existing` is false. Quelvar's known-hosts file
// (`knownHosts` in the world) trusts an SFTP server's key unless
// `knownHost` is false.
export async function remoteWorld(kind, { extraEnvironment = {}, existing = true, knownHost = true } = {}) {
  const made = {};
  try {
    await openRemoteWorld(made, kind, extraEnvironment, existing, knownHost);
  } catch (error) {
    // The case never gets the world to close: the server would outlive the
    // suite and hold its process open.
    await closeWorld(made).catch(() => {});
    throw error;
  }
  return made;
}

async function openRemoteWorld(made, kind, extraEnvironment, existing, knownHost) {
  made.world = await launch(quelvar(), async (scratch) => {
    made.knownHosts = join(scratch, 'known_hosts');
    const left = join(scratch, 'left');
    await mkdir(left, { recursive: true });
    await mkdir(join(scratch, 'right'));
    await writeFile(join(left, 'hello.txt'), 'hello');
    makeJob(scratch, jobName, left, join(scratch, 'right'), ['--log-to-file']);
    made.server = typeof kind === 'function' ? await kind() : await startServer(kind);
    made.served = made.server.root;
    if (made.served && existing) await mkdir(join(made.served, 'existing'));
    if (made.server.hostKey && knownHost) {
      await writeFile(made.knownHosts, `[${made.server.host}]:${made.server.port} ${made.server.hostKey}`);
    }
    return ['-l'];
  }, (scratch) => ({
    ...homeEnvironment(scratch), QUELVAR_KNOWN_HOSTS: join(scratch, 'known_hosts'), ...made.server?.env,
    ...extraEnvironment,
  }));
  if (made.world.skip) return;
  made.page = await made.world.openPage();
  made.page.on('pageerror', (error) => console.log('PAGEERROR', error.message));
  await made.page.setViewportSize({ width: 1024, height: 900 });
  await made.page.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limit });
}

// The server stops even when the program would not end.
export async function closeWorld(made) {
  try {
    await made.world?.close();
  } finally {
    await made.server?.stop();
  }
}

// A world the test cannot use says why.
export async function skipped(made, t) {
  if (skipWithoutBrowser(made.world, t)) return true;
  if (!made.server.skip) return false;
  t.skip(made.server.skip);
  return true;
}

// Browses the location: the dialog lists the served folder (with the
// folder `listed` in it, when given), makes a folder in it and ends on it;
// the location is then that folder.
export async function browseAndMakeFolder(page, name, { listed = 'existing', shotName = null } = {}) {
  await page.click(`${locationRow} button.helper`);
  await dialogListed(page, listed);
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
export async function endAndRun(made) {
  await endBySignal(made.world.program);
  return spawnSync(quelvar(), ['-e', '-m', '-l', '-s', jobName],
    { env: made.world.environment, encoding: 'utf8', timeout: limit });
}

export async function traceLog(made) {
  const log = await readFile(join(scratchHome(made.world.scratch), '.config/quelvar/_QUELVAR/default.log'), 'utf8');
  assert.notEqual(log, '', 'the trace log is written');
  return log;
}

// Neither the page's markup, its fields nor what it shows (what a
// screenshot takes) holds the secret.
export async function holdsNoSecret(made, secret) {
  const page = made.page;
  const values = await page.$$eval('input', (inputs) => inputs.map((input) => input.value + input.placeholder));
  assert.ok(!(await page.content()).includes(secret) && !values.some((value) => value.includes(secret)),
    'the page holds no secret');
  assert.ok(!(await page.evaluate(() => document.body.innerText)).includes(secret), 'no secret shows');
}
