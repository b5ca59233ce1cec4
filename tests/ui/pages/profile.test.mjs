// The profile window of the application itself in a real browser: `quelvar`
// on a scratch home whose job keeps two real folders alike. The page lists
// the job, runs it and shows the run (progress, status bar, messages), asks
// the difference question and takes its answers; Ctrl+S runs it too. Names
// holding markup show as text. Jobs made, renamed and deleted in the page
// reach the profile file; closing the tab ends the program only while no run
// is under way.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { exitOf, launchWithJob, required, scratchHome, screenshot, skipWithoutBrowser } from './harness.mjs';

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

const fileName = (index) => `file-${String(index).padStart(4, '0')}.txt`;

before(async () => {
  const files = { [hostileFile]: 'markup' };
  for (let index = 0; index < fileCount; ++index) files[fileName(index)] = `first ${index}`;
  world = await launchWithJob(jobName, files);
  ({ left, right } = world);
  if (world.skip) return;
  home = scratchHome(world.scratch);
  page = await openProfile();
});
after(async () => { await world?.close(); });

async function openProfile() {
  const opened = await world.openPage();
  opened.on('pageerror', (error) => console.log('PAGEERROR', error.message));
  // Room for the folders, the tabs, a page of messages and the event log.
  await opened.setViewportSize({ width: 1024, height: 900 });
  await opened.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limit });
  return opened;
}

const jobNames = () => page.$$eval('#jobs li .name', (names) => names.map((name) => name.textContent));

// The page loaded anew lists the jobs as the program holds them.
async function reloadedJobNames() {
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limit });
  return jobNames();
}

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

const profileFile = () => join(home, '.config/quelvar/_QUELVAR/default profile.xml');

// The profile file as the program last wrote it: it saves a moment after a
// change, so the suite waits for the file to show the change.
async function profileShows(text, shown = true) {
  const deadline = Date.now() + limit;
  for (;;) {
    const written = await readFile(profileFile(), 'utf8').catch(() => '');
    if (written.includes(text) === shown) return;
    assert.ok(Date.now() < deadline, `the profile file ${shown ? 'lacks' : 'still holds'} ${text}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Closes the tab and waits until the program has let its window go: the
// window's address is refused then.
async function closeWindow() {
  const address = page.url();
  await page.close({ runBeforeUnload: true });
  await world.letGo(address);
}

describe('the profile window', () => {
  test('lists the job, its name shown as text', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await waitForJob(jobName);
    assert.deepEqual(await jobNames(), [jobName]);
    await selectJob(jobName);
    assert.equal(await page.$('#jobs img, #job-name img'), null);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    await screenshot(page, 'profile-job-list');
  });

  test('Synchronise runs the job: the bars move, its question is asked and answered, the messages fill their tabs', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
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
    // The bars show the run: the progress bar moves, and is back at rest
    // once the job is idle; the status bar shows the run's lines.
    assert.ok(seen.values.some((value) => value > 0), JSON.stringify(seen.values));
    await page.waitForFunction(() => {
      const bar = document.getElementById('progress');
      return bar.dataset.state === '0' && bar.value === 0;
    }, null, { timeout: limit });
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
    if (skipWithoutBrowser(world, t)) return;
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

  test('a page of messages asks the program for each row\'s item once', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await page.click('#tabs [data-tab="new"]');
    await page.waitForFunction(() => document.querySelectorAll('#messages tr.message').length > 0, null, { timeout: limit });
    // The calls of one drawing of the page of the tab shown next.
    const drawn = await page.evaluate(() => new Promise((resolve) => {
      window.quelvarCallTimes.start();
      const observer = new MutationObserver(() => {
        observer.disconnect();
        const calls = window.quelvarCallTimes.take().toProgram.map((call) => call.name);
        resolve({ rows: document.querySelectorAll('#messages tr.message').length, calls });
      });
      observer.observe(document.body, { attributes: true, attributeFilter: ['data-ready'] });
      document.querySelector('#tabs [data-tab="all"]').click();
    }));
    assert.ok(drawn.rows > 1, JSON.stringify(drawn));
    const count = (name) => drawn.calls.filter((call) => call === name).length;
    assert.equal(count('GetObjM'), drawn.rows, drawn.calls.join(' '));
    assert.equal(count('objID'), drawn.rows, drawn.calls.join(' '));
  });

  test('a run in which most items changed asks, and Stop stops it', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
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
    if (skipWithoutBrowser(world, t)) return;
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

  test('a job made, renamed and deleted in the page is kept so in the profile file', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const before = await jobNames();
    await page.click('#new-job');
    await page.waitForFunction((count) => document.querySelectorAll('#jobs li .name').length === count,
      before.length + 1, { timeout: limit });
    const made = (await jobNames()).find((name) => !before.includes(name));
    assert.ok(made, 'no new job is listed');
    // A new job gets its name when first shown: the file keeps its ID.
    const madeID = await page.$eval(`#jobs li:has(> .name:text-is(${JSON.stringify(made)}))`, (item) => item.dataset.jobId);
    await profileShows(madeID);
    assert.deepEqual(await reloadedJobNames(), [...before, made]);

    const renamed = `Renamed ${hostile}`;
    await selectJob(made);
    page.once('dialog', (dialog) => dialog.accept(renamed));
    await page.click('#rename-job');
    await waitForJob(renamed);
    // The profile file keeps the name as text of its own.
    await profileShows('Renamed &lt;img');
    assert.deepEqual(await reloadedJobNames(), [...before, renamed]);
    assert.equal(await page.evaluate(() => window.__owned), undefined);

    await selectJob(renamed);
    await page.click('#delete-job');
    await waitForJob(renamed, false);
    await profileShows(madeID, false);
    assert.deepEqual(await reloadedJobNames(), before);
  });

  test('closing the tab during a run leaves the program running; closing it idle ends the program', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await selectJob(jobName);
    for (let index = 0; index < fileCount; ++index) await writeFile(join(left, fileName(index)), `third ${index}`);
    const before = await folderTexts(right);
    await page.click('#synchronise');
    await question();
    // The run waits for its answer while the window is closed.
    await closeWindow();
    assert.equal(world.program.exitCode, null, 'the program ended during a run');
    // A second start shows the running program's window again: the run still asks.
    const again = spawnSync(join(required('QUELVAR_STAGE'), 'bin/quelvar'), [],
      { env: world.environment, encoding: 'utf8', timeout: limit });
    assert.equal(again.status, 0, again.stderr);
    page = await openProfile();
    await selectJob(jobName);
    await question();
    await answer(1);
    await idle();
    assert.deepEqual(await folderTexts(right), before);

    const ended = exitOf(world.program);
    await page.close({ runBeforeUnload: true });
    assert.equal(await ended, 0);
  });
});
