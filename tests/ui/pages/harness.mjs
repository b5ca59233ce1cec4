// Starts the page fixture program and a headless Chromium, and hands the
// suites the pages the program opened.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtemp, rm, mkdir, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after } from 'node:test';
import { chromium } from 'playwright-core';

const browserFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
];
const limit = 30000;

// The worlds of a suite share one Chromium, each in a browser context of its
// own, which shares no storage, cookies or permissions with another and
// starts in a fraction of the time a browser takes. The browser goes when the
// suite ends, after every world still open; a plain script (not a test
// suite) ends it with closeBrowser.
let browser = null;
const openWorlds = new Set();
const sharedBrowser = () => (browser ??= chromium.launch({
  executablePath: process.env.QUELVAR_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: browserFlags,
}));
export async function closeBrowser() {
  await Promise.allSettled([...openWorlds].map((world) => world.close()));
  await (await browser?.catch(() => null))?.close();
  browser = null;
}
after(closeBrowser);

// The exit code of a started program once it has ended; rejected when it
// has not ended within `patience` milliseconds.
export function exitOf(child, patience = 2 * limit) {
  return new Promise((resolve, reject) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => reject(new Error(`the program (${child.pid}) did not end within ${patience} ms`)), patience);
    child.once('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

// Ends a started program as a system ends it (SIGTERM): its exit code, or
// rejected when it does not end in time.
export function endBySignal(child) {
  const ended = exitOf(child);
  child.kill('SIGTERM');
  return ended;
}

// Where each thread of a running program is, as the debugger sees it: what
// a page that never opened waited for.
function threadsOf(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return '(the program had ended)';
  const looked = spawnSync('gdb', ['-batch', '-p', String(child.pid), '-ex', 'thread apply all bt 30'],
    { encoding: 'utf8', timeout: limit });
  if (looked.error) return `(gdb: ${looked.error.message})`;
  const frames = looked.stdout.split('\n').filter((line) => /^(Thread|#)/.test(line));
  return frames.length ? frames.join('\n') : `(gdb saw no threads: ${looked.stderr.trim()})`;
}

export function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the page suites through ctest`);
  return value;
}

// Starts a program with a browser context of its own: `args` and `env` are
// functions of the scratch folder. The world hands out the windows the
// program opened and the other lines it printed, and ends both at close
// (once, however often it is asked).
export async function launch(program, args, env = () => ({})) {
  const scratch = await mkdtemp(join(process.env.TMPDIR || tmpdir(), 'quelvar-pages-'));
  const world = {
    skip: null,
    scratch,
    close() {
      this.closing ??= this.end();
      return this.closing;
    },
    async end() {
      openWorlds.delete(this);
      await this.context?.close().catch(() => {});
      let hung = null;
      if (this.program && this.program.exitCode === null && this.program.signalCode === null) {
        hung = await endBySignal(this.program).then(() => null, (error) => error);
        // The suite fails, and the program goes all the same.
        if (hung) this.program.kill('SIGKILL');
      }
      await rm(scratch, { recursive: true, force: true });
      if (hung) throw hung;
    },
  };
  openWorlds.add(world);
  try {
    world.context = await (await sharedBrowser()).newContext({ viewport: { width: 640, height: 480 } });
  } catch (error) {
    world.skip = `Chromium cannot start here: ${String(error.message).split('\n')[0]}`;
    return world;
  }
  const runtime = join(scratch, 'run');
  await mkdir(runtime, { mode: 0o700 });
  // The program's scratch home goes with this scratch folder, however it ends.
  const temporary = join(scratch, 'tmp');
  await mkdir(temporary);
  const programArgs = await args(scratch);
  // The browser command prints the address of each window the program opens.
  // A suite starts the program again in the same environment.
  world.environment = {
    ...process.env, ...env(scratch), XDG_RUNTIME_DIR: runtime, TMPDIR: temporary,
    QUELVAR_BROWSER: 'echo %u',
  };
  world.program = spawn(program, programArgs, {
    env: world.environment,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const opened = [];
  const waiting = [];
  const printedWaiting = [];
  world.printed = [];
  createInterface({ input: world.program.stdout }).on('line', (line) => {
    if (!line.startsWith('file://')) {
      world.printed.push(line);
      for (const waiter of [...printedWaiting]) waiter();
      return;
    }
    const next = waiting.shift();
    if (next) next(line); else opened.push(line);
  });
  world.nextOpened = () => new Promise((resolve, reject) => {
    if (opened.length) return resolve(opened.shift());
    const timer = setTimeout(() => reject(new Error('the program opened no window in time')), limit);
    waiting.push((line) => { clearTimeout(timer); resolve(line); });
  });
  // The next line the program prints that `matches` takes, after the one
  // handed out last.
  let handedOut = 0;
  world.nextPrinted = (matches) => new Promise((resolve, reject) => {
    const take = () => {
      const at = world.printed.findIndex((line, index) => index >= handedOut && matches(line));
      if (at < 0) return false;
      handedOut = at + 1;
      resolve(world.printed[at]);
      return true;
    };
    if (take()) return;
    const waiter = () => {
      if (!take()) return;
      clearTimeout(timer);
      printedWaiting.splice(printedWaiting.indexOf(waiter), 1);
    };
    const timer = setTimeout(() => {
      printedWaiting.splice(printedWaiting.indexOf(waiter), 1);
      reject(new Error('the program printed no such line in time'));
    }, 2 * limit);
    printedWaiting.push(waiter);
  });
  world.openPage = async (file) => {
    const page = await world.context.newPage();
    // A page busy with a run's events on a loaded machine may take a while
    // to take a click.
    page.setDefaultTimeout(2 * limit);
    try {
      await page.goto(await (file ?? world.nextOpened()));
      await page.waitForURL(/\/w\/\d+\/[^/]+\.htm$/, { timeout: limit });
      await page.waitForLoadState('load');
    } catch (error) {
      console.error(`the page stayed at ${page.url()}; the program's threads then:\n${threadsOf(world.program)}`);
      throw error;
    }
    return page;
  };
  // Waits until the program has let the window at the address go: the
  // address is refused then.
  world.letGo = async (address) => {
    const deadline = Date.now() + limit;
    const kept = async () => (await world.context.request.get(address).catch(() => null))?.status() === 200;
    while (await kept()) {
      if (Date.now() >= deadline) throw new Error('the program kept the window');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };
  return world;
}

// The home of a program a suite starts, below its scratch folder: the
// program never sees the real home or its XDG folders.
export const scratchHome = (scratch) => join(scratch, 'home');

export function homeEnvironment(scratch) {
  const home = scratchHome(scratch);
  return {
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
  };
}

// A request to the program made by the page's own script, as any script of
// the page could forge it: with the window's key the shim keeps for the tab.
// The answer's status and text.
export function sendAsThePage(page, verb, body) {
  return page.evaluate(([verb, body]) => {
    const base = location.pathname.replace(/[^/]*$/, '');
    const request = new XMLHttpRequest();
    request.open('POST', base + verb, false);
    request.setRequestHeader('X-Quelvar-Key', sessionStorage.getItem('quelvar-key ' + base) || '');
    request.send(JSON.stringify(body));
    return { status: request.status, text: request.responseText };
  }, [verb, body]);
}

// A suite's test without a browser here skips, saying why.
export function skipWithoutBrowser(world, t) {
  if (!world.skip) return false;
  t.skip(world.skip);
  return true;
}

// Makes a job of two folders in the scratch home, as the set-up program does
// (its `options` first, as "--log-to-file").
export function makeJob(scratch, name, left, right, options = []) {
  const made = spawnSync(join(required('QUELVAR_STAGE'), 'bin/quelvar_new_job'), [...options, name, left, right],
    { env: { ...process.env, ...homeEnvironment(scratch) }, encoding: 'utf8', timeout: limit });
  assert.equal(made.status, 0, made.stderr);
}

// `quelvar -l` (the jobs that run at log-in left alone) on a scratch home
// with the job `name` over the scratch folders "left" and "right", "left"
// holding `files` (name to text); the world knows both folders.
export async function launchWithJob(name, files) {
  const folders = {};
  const world = await launch(join(required('QUELVAR_STAGE'), 'bin/quelvar'), async (scratch) => {
    folders.left = join(scratch, 'left');
    folders.right = join(scratch, 'right');
    await mkdir(folders.left, { recursive: true });
    await mkdir(folders.right);
    for (const [file, text] of Object.entries(files)) await writeFile(join(folders.left, file), text);
    makeJob(scratch, name, folders.left, folders.right);
    return ['-l'];
  }, homeEnvironment);
  return Object.assign(world, folders);
}

export async function startFixture() {
  const world = await launch(required('QUELVAR_PAGE_FIXTURE'),
    async () => [required('QUELVAR_PAGE_FOLDER'), required('QUELVAR_DEFAULT_SKIN')]);
  if (world.skip) return world;
  world.page = await world.openPage();
  await world.page.waitForFunction(() => document.getElementById('state')?.textContent === 'ready',
    null, { timeout: limit });
  return world;
}

export async function screenshot(page, name) {
  const folder = process.env.QUELVAR_SCREENSHOTS;
  if (!folder) return null;
  await mkdir(folder, { recursive: true });
  const path = join(folder, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

// One of the tests' own servers on loopback ("ftp", "sftp", "webdav", "s3",
// "onedrive", "online") over a scratch folder of its own ("root"): its
// address, port and login, and what the program needs in its environment to
// reach it ("env"; { skip } when it cannot start here). It ends, and its folder goes, when
// `stop` closes its input, or with this process.
export async function startServer(kind) {
  const server = spawn(required('QUELVAR_LOOPBACK_SERVER'), [kind], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => server.once('exit', resolve));
  const line = await new Promise((resolve) => {
    createInterface({ input: server.stdout }).once('line', resolve);
    ended.then(() => resolve(null));
  });
  const stop = async () => { server.stdin.end(); await exitOf(server); };
  if (!line) return { skip: `the ${kind} server program ended without a word`, stop };
  return { ...JSON.parse(line), stop };
}
