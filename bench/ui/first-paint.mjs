// Times the start of a page window: from the start of the program until the
// browser has painted the about window's page, served by the program's page
// host, beside the same files served statically by `python3 -m http.server`.
// Both count the start of their server process; the browser runs already,
// as the user's does. Prints the median of the runs and the ratio.
// Usage: node bench/ui/first-paint.mjs <build folder>   (bench/ui/ui-bench.sh)
import { spawn } from 'node:child_process';
import { cp, mkdir, mkdtemp, rm } from 'node:fs/promises';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { createRequire } from 'node:module';

const build = resolve(process.argv[2] ?? 'build');
const runs = Number(process.env.QUELVAR_BENCH_RUNS || 9);
const limit = 30000;
const source = new URL('../..', import.meta.url).pathname;
// The page suites' locked playwright-core.
const { chromium } = createRequire(join(source, 'tests/ui/pages/package.json'))('playwright-core');

function within(promise, what) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer in ${limit} ms`)), limit);
  })]).finally(() => clearTimeout(timer));
}

// The first contentful paint as a time of the wall clock, in milliseconds.
async function paintedAt(page) {
  await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0,
    null, { timeout: limit });
  return page.evaluate(() => performance.timeOrigin + performance.getEntriesByName('first-contentful-paint')[0].startTime);
}

// The page host: the page program with the about page as its first window.
async function programRun(context, scratch) {
  const runtime = await mkdtemp(join(scratch, 'run-'));
  const started = performance.timeOrigin + performance.now();
  const program = spawn(join(build, 'tests/ui_page_fixture'), [join(scratch, 'about'), join(build, 'stage/skins/default')], {
    env: { ...process.env, XDG_RUNTIME_DIR: runtime, QUELVAR_BROWSER: 'echo %u' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  try {
    const address = await within(new Promise((done) => {
      createInterface({ input: program.stdout }).on('line', (line) => { if (line.startsWith('file://')) done(line); });
    }), 'the program');
    const page = await context.newPage();
    await page.goto(address);
    await page.waitForURL(/\/w\/\d+\/fixture\.htm$/, { timeout: limit });
    await page.waitForFunction(() => document.getElementById('name')?.textContent !== '', null, { timeout: limit });
    const painted = await paintedAt(page);
    await page.close();
    return painted - started;
  } finally {
    program.kill('SIGTERM');
  }
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
    server.on('error', fail);
  });
}

async function listening(port) {
  for (const end = Date.now() + limit; Date.now() < end;) {
    const open = await new Promise((done) => {
      const socket = connect(port, '127.0.0.1', () => { socket.destroy(); done(true); });
      socket.on('error', () => done(false));
    });
    if (open) return;
    await new Promise((done) => setTimeout(done, 2));
  }
  throw new Error('the static server did not listen');
}

// The same page as static files.
async function staticRun(context, scratch) {
  const port = await freePort();
  const started = performance.timeOrigin + performance.now();
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', String(port)], {
    cwd: join(scratch, 'static'), stdio: 'ignore',
  });
  try {
    await listening(port);
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${port}/about.htm`);
    const painted = await paintedAt(page);
    await page.close();
    return painted - started;
  } finally {
    server.kill('SIGTERM');
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const scratch = await mkdtemp(join(process.env.TMPDIR || tmpdir(), 'quelvar-ui-bench-'));
try {
  const skin = join(build, 'stage/skins/default');
  await cp(skin, join(scratch, 'static'), { recursive: true });
  // The page program opens "fixture.htm" first: here that is the about page.
  await mkdir(join(scratch, 'about'));
  await cp(join(skin, 'about.htm'), join(scratch, 'about', 'fixture.htm'));
  const context = await chromium.launchPersistentContext(join(scratch, 'profile'), {
    executablePath: process.env.QUELVAR_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const program = [];
    const plain = [];
    // Alternated, so a change of load meets both alike; the first of each warms the browser.
    for (let run = 0; run <= runs; ++run) {
      const ours = await programRun(context, scratch);
      const theirs = await staticRun(context, scratch);
      if (run === 0) continue;
      program.push(ours);
      plain.push(theirs);
    }
    const ours = median(program);
    const theirs = median(plain);
    const show = (values) => values.map((value) => value.toFixed(0)).join(' ');
    console.log(`about window, start to first paint, median of ${runs} (ms):`);
    console.log(`  page host            ${ours.toFixed(1).padStart(7)}   [${show(program)}]`);
    console.log(`  python3 http.server  ${theirs.toFixed(1).padStart(7)}   [${show(plain)}]`);
    console.log(`  ratio                ${(ours / theirs).toFixed(2).padStart(7)}`);
    console.log(`  under 1 s            ${ours < 1000 ? 'yes' : 'no'}`);
  } finally {
    await context.close();
  }
} finally {
  await rm(scratch, { recursive: true, force: true });
}
