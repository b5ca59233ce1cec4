// The profile window of the application itself in a real browser: `quelvar`
// on a scratch home whose job keeps two real folders alike. The page lists
// the job, runs it and shows the run (progress, status bar, messages), asks
// the difference question and takes its answers; Ctrl+S runs it too. Names
// holding markup show as text.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { launch, required, screenshot } from './harness.mjs';

const limit = 60000;
const hostile = '<img src=x onerror=window.__owned=1>';
const jobName = `Two ${hostile}`;
const hostileFile = `${hostile}.txt`;
// Enough files that a run lasts while the page watches it.
const fileCount = 400;

let world;
let home;
let left;
let right;
let page;


function homeEnvironment(scratch) {
  home = join(scratch, 'home');
  return {
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
  };
}

const fileName = (index) => `file-${String(index).padStart(4, '0')}.txt`;

before(async () => {
  world = await launch(join(required('QUELVAR_STAGE'), 'bin/quelvar'), async (scratch) => {
    left = join(scratch, 'left');
    right = join(scratch, 'right');
    await mkdir(left, { recursive: true });
    await mkdir(right);
    for (let index = 0; index < fileCount; ++index) await writeFile(join(left, fileName(index)), `first ${index}`);
    await writeFile(join(left, hostileFile), 'markup');
    const made = spawnSync(join(required('QUELVAR_STAGE'), 'bin/quelvar_new_job'), [jobName, left, right],
      { env: { ...process.env, ...homeEnvironment(scratch) }, encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
    // The jobs that run at log-in are left alone.
    return ['-l'];
  }, homeEnvironment);
  if (world.skip) return;
  page = await openProfile();
});
after(async () => { await world?.close(); });

function skipWithoutBrowser(t) {
  if (!world.skip) return false;
  t.skip(world.skip);
  return true;
}

async function openProfile() {
  const opened = await world.openPage();
  opened.on('pageerror', (error) => console.log('PAGEERROR', error.message));
  // Room for the folders, the tabs, a page of messages and the event log.
  await opened.setViewportSize({ width: 1024, height: 900 });
  await opened.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limit });
  return opened;
}

const jobNames = () => page.$$eval('#jobs li .name', (names) => names.map((name) => name.textContent));

async function waitForJob(name, present = true) {
  await page.waitForFunction(([wanted, shown]) =>
    [...document.querySelectorAll('#jobs li .name')].some((item) => item.textContent === wanted) === shown,
  [name, present], { timeout: limit });
}

async function selectJob(name) {
  await page.click(`#jobs li:has(> .name:text-is(${JSON.stringify(name)}))`);
  await page.waitForFunction((wanted) => document.getElementById('job-name').textContent === wanted,
    name, { timeout: limit });
}

// What the run showed, recorded as it changed: the progress bar's states
// and values and the status bar's texts.
async function recordRun() {
  await page.evaluate(() => {
    const seen = { states: [], values: [], texts: [] };
    window.__seen = seen;
    // Looked up at every change: the page may draw its bars anew.
    const note = () => {
      const bar = document.getElementById('progress');
      const status = document.getElementById('status-bar');
      if (!bar || !status) return;
      if (seen.states.at(-1) !== bar.dataset.state) seen.states.push(bar.dataset.state);
      if (seen.values.at(-1) !== bar.value) seen.values.push(bar.value);
      if (seen.texts.at(-1) !== status.textContent) seen.texts.push(status.textContent);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    // A page turn that changes the bars and sets them back notifies once, with
    // the last state: looking every few milliseconds as well misses less.
    setInterval(note, 20);
  });
}

const running = () => page.waitForFunction(() => ['1', '2', '3'].includes(document.getElementById('progress').dataset.state),
  null, { timeout: limit });
const idle = () => page.waitForFunction(() => {
  const job = document.querySelector('#jobs li.selected');
  return job && !['3', '4', '5'].includes(job.dataset.status) && !document.getElementById('synchronise').disabled;
}, null, { timeout: limit });
// The question is one of the run's warnings, whose tab shows its answers.
const asked = () => page.waitForFunction(() => Number(document.querySelector('#tabs [data-tab="warning"] .count')?.textContent) > 0
  && document.getElementById('progress').dataset.state !== '0', null, { timeout: limit });
async function question() {
  await asked();
  await page.click('#tabs [data-tab="warning"]');
  return page.waitForSelector('#messages tr.message button.answer', { timeout: limit });
}

// The answer goes out without the page waiting in it.
async function answer(index) {
  const buttons = await page.$$('#messages tr.message:has(button.answer) button.answer');
  await buttons[index].click();
}

async function folderTexts(folder) {
  const texts = {};
  for (const name of await readdir(folder)) {
    if (name !== '_QUELVAR') texts[name] = await readFile(join(folder, name), 'utf8');
  }
  return texts;
}

describe('the profile window', () => {
  test('lists the job, its name shown as text', async (t) => {
    if (skipWithoutBrowser(t)) return;
    await waitForJob(jobName);
    assert.deepEqual(await jobNames(), [jobName]);
    await selectJob(jobName);
    assert.equal(await page.$('#jobs img, #job-name img'), null);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    await screenshot(page, 'profile-job-list');
  });

  test('Synchronise runs the job: the bars move, its question is asked and answered, the messages fill their tabs', async (t) => {
    if (skipWithoutBrowser(t)) return;
    await recordRun();
    await page.click('#synchronise');
    // The bar shows the run: analysing, synchronising or asking.
    await running();
    await screenshot(page, 'profile-running');
    // Every item of the first run is new: most items changed, so the run asks.
    await question();
    await screenshot(page, 'profile-question');
    await answer(0);
    await idle();
    const seen = await page.evaluate(() => window.__seen);
    // The status bar shows the run's lines.
    assert.ok(seen.texts.filter((text) => text !== '').length >= 2, JSON.stringify(seen.texts));
    assert.deepEqual(await folderTexts(right), await folderTexts(left));
    await page.click('#tabs [data-tab="new"]');
    await page.waitForFunction((wanted) => Number(document.querySelector('#tabs [data-tab="new"] .count')?.textContent) >= wanted,
      fileCount + 1, { timeout: limit });
    await page.waitForFunction(() => document.querySelectorAll('#messages tr.message').length > 0, null, { timeout: limit });
    const rows = await page.$$eval('#messages tr.message .text', (texts) => texts.map((text) => text.textContent));
    assert.ok(rows.some((text) => text.includes('file-')), rows.join('\n'));
    await screenshot(page, 'profile-finished');
  });

  test('a file name holding markup shows as text in its message', async (t) => {
    if (skipWithoutBrowser(t)) return;
    await page.click('#tabs [data-tab="all"]');
    const found = async () => page.$$eval('#messages tr.message .text', (texts, wanted) =>
      texts.some((text) => text.textContent.includes(wanted)), hostile);
    for (let turns = 0; !(await found()); ++turns) {
      assert.ok(turns < 100 && !(await page.isDisabled('#next-page')), 'no message names the file');
      await page.click('#next-page');
      await page.waitForFunction(() => document.querySelectorAll('#messages tr.message').length > 0, null, { timeout: limit });
    }
    assert.equal(await page.$('#messages img[src="x"]'), null);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  });

  test('a run in which most items changed asks, and Stop stops it', async (t) => {
    if (skipWithoutBrowser(t)) return;
    for (let index = 0; index < fileCount; ++index) await writeFile(join(left, fileName(index)), `second ${index}`);
    const before = await folderTexts(right);
    await page.click('#synchronise');
    await question();
    await screenshot(page, 'profile-question');
    const captions = await page.$$eval('#messages tr.message:has(button.answer) button.answer', (buttons) => buttons.map((b) => b.textContent));
    assert.ok(captions.length >= 2, captions.join(', '));
    await answer(1);
    await idle();
    assert.deepEqual(await folderTexts(right), before);
  });

  test('Ctrl+S starts the selected job\'s synchronisation instead of the browser saving the page; other keys stay the browser\'s', async (t) => {
    if (skipWithoutBrowser(t)) return;
    await page.evaluate(() => {
      window.__prevented = {};
      window.addEventListener('keydown', (event) => { window.__prevented[event.key] = event.defaultPrevented; });
    });
    const before = await folderTexts(right);
    await page.keyboard.press('Control+e');
    await page.keyboard.press('Control+s');
    // The run starts and asks again what the last run stopped at; Stop ends it.
    await question();
    await answer(1);
    await idle();
    assert.deepEqual(await folderTexts(right), before);
    assert.deepEqual(await page.evaluate(() => window.__prevented), { Control: false, e: false, s: true });
  });
});
