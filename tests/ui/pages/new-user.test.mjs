// A person who has just installed Quelvar, in the launcher's own windows on a
// fresh home at 1280×800: the first start, a job of two local folders made
// through the location panel, Analyze, the first run's question answered,
// Synchronize, a conflict made and decided from its row, the options changed
// and opened again, the find window, and a second job whose folder is on the
// tests' SFTP server on loopback: its unknown host key asked and trusted, a
// wrong password, then the right one. Every step's window must show no error
// box, no caption that is a key and no blank row, its screenshot must be of
// the window the step is about, and no crash report may be written. The
// screenshots go to build/screenshots/new-user/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmod, mkdir, readdir, readFile, rm, utimes, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  homeEnvironment, launch, required, scratchHome, skipWithoutBrowser, startServer,
} from './harness.mjs';
import { holdsNoSecret } from './remoteworld.mjs';
import {
  answerQuestion, apply, browseDialog, cancelDialog, chooseKind, dialogFailed, dialogGone, dialogListed,
  fingerprintOf, locationRow, locationShows, openDialog, questionAsked, rowOf, statusShows, typeInto,
} from './wizardpanel.mjs';

const limit = 60000;
const viewport = { width: 1280, height: 800 };
const jobName = 'Photos';
const photos = { 'beach.jpg': 'a beach', 'forest.jpg': 'a forest', 'notes.txt': 'where and when' };
const backup = { 'old.txt': 'kept from before' };
const serverJob = 'Letters';
const letters = { 'letter.txt': 'dear server' };

let world;
let home;
let left;
let right;
let opened;  // what the desktop was asked to open, one line each
let page;
let server;  // the SFTP server, { skip } where it cannot start
let findWindow;  // left open by the find step, where no box of another window may show
let shots = 0;
const dialogs = [];  // browser dialogs no step asked for

const shotFolder = () => join(required('QUELVAR_SCREENSHOTS'), 'new-user');

before(async () => {
  // The screenshots are this walk's only.
  await rm(shotFolder(), { recursive: true, force: true });
  world = await launch(join(required('QUELVAR_STAGE'), 'bin/quelvar'), async (scratch) => {
    const user = scratchHome(scratch);
    left = join(user, 'Photos');
    right = join(user, 'Backup');
    await mkdir(left, { recursive: true });
    await mkdir(right);
    for (const [name, text] of Object.entries(photos)) await writeFile(join(left, name), text);
    for (const [name, text] of Object.entries(backup)) await writeFile(join(right, name), text);
    await mkdir(join(user, 'Letters'));
    for (const [name, text] of Object.entries(letters)) await writeFile(join(user, 'Letters', name), text);
    server = await startServer('sftp');
    // The desktop's opener writes down what it was given instead.
    const bin = join(scratch, 'bin');
    opened = join(scratch, 'opened.txt');
    await mkdir(bin);
    await writeFile(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
    await chmod(join(bin, 'xdg-open'), 0o755);
    return [];
  }, (scratch) => ({
    ...homeEnvironment(scratch), PATH: `${join(scratch, 'bin')}:${process.env.PATH}`, ...server?.env,
  }));
  if (world.skip) return;
  home = scratchHome(world.scratch);
  page = await openWindow();
});
after(async () => {
  try {
    await world?.close();
  } finally {
    await server?.stop();
  }
});

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const dataFolder = () => join(home, '.config/quelvar/_QUELVAR');
const profileText = () => readFile(join(dataFolder(), 'default profile.xml'), 'utf8').catch(() => '');
const openedLines = () => readFile(opened, 'utf8').then((text) => text.split('\n').filter(Boolean), () => []);

// A window of the program: the browser dialogs a step does not answer itself
// are noted, and dismissed, as an error box asked from inside a call shows.
let answerDialog = null;
async function openWindow() {
  const made = await world.openPage();
  made.on('pageerror', (error) => console.log('PAGEERROR', error.message));
  made.on('dialog', async (dialog) => {
    const answer = answerDialog;
    answerDialog = null;
    if (answer) return answer(dialog);
    dialogs.push(dialog.message());
    return dialog.dismiss();
  });
  await made.setViewportSize(viewport);
  return made;
}

// Answers the next browser dialog with `answer` (a prompt's text, or true).
function expectDialog(answer) {
  answerDialog = (dialog) => (answer === true ? dialog.accept() : dialog.accept(answer));
}

// What every step must hold: no error box, no key for a caption, no row
// without text; its screenshot shows the window the step is about.
const keyLike = /^[A-Z0-9]+(_[A-Z0-9]+)+[A-Za-z]?$|[a-z]+_[a-zA-Z]|\b[A-Z]{3,}_/;
async function step(name, window, pageFile) {
  assert.ok(window.url().endsWith(`/${pageFile}`), `the step ${name} shows ${window.url()}, not ${pageFile}`);
  assert.deepEqual(dialogs, [], `browser dialogs by the step ${name}`);
  const seen = await window.evaluate(() => {
    const shown = (element) => element.getClientRects().length > 0;
    const captions = [...document.querySelectorAll(
      'button, label, th, .caption, .status, #progress-state, .quelvar-menu-bar li, h1, h2, dt, option')]
      .filter(shown).map((element) => element.textContent.trim()).filter(Boolean);
    return {
      errors: [...document.querySelectorAll('dialog.quelvar-box.error')].filter((box) => box.open)
        .map((box) => box.textContent),
      captions,
      blank: [...document.querySelectorAll('#messages tr.message')]
        .filter((row) => row.querySelector('.text')?.textContent.trim() === '').length,
    };
  });
  assert.deepEqual(seen.errors, [], `error boxes at the step ${name}`);
  assert.deepEqual(seen.captions.filter((caption) => keyLike.test(caption)), [], `keys for captions at ${name}`);
  assert.equal(seen.blank, 0, `blank rows at the step ${name}`);
  await mkdir(shotFolder(), { recursive: true });
  await window.screenshot({ path: join(shotFolder(), `${String(++shots).padStart(2, '0')}-${name}.png`) });
}

const jobRow = (name) => `#jobs li:has(> .name:text-is(${JSON.stringify(name)}))`;
const folderRow = (index) => `#folders tbody tr:nth-child(${index + 1})`;
const tab = (name) => `#tabs [data-tab="${name}"]`;
const countOf = async (name) => Number(await page.textContent(`${tab(name)} .count`));
// The tabs' counts come a moment after what they count.
async function countsAre(wanted) {
  try {
    await page.waitForFunction((counts) => Object.entries(counts).every(([name, count]) =>
      Number(document.querySelector(`#tabs [data-tab="${name}"] .count`)?.textContent) === count),
    wanted, { timeout: limit });
  } catch (error) {
    const seen = {};
    for (const name of Object.keys(wanted)) seen[name] = await countOf(name);
    assert.deepEqual(seen, wanted);
  }
}
const jobStatus = () => page.textContent(`${jobRow(jobName)} .status`);

async function folderTexts(folder) {
  const texts = {};
  for (const name of await readdir(folder)) {
    if (name !== '_QUELVAR') texts[name] = await readFile(join(folder, name), 'utf8');
  }
  return texts;
}

// A box of the profile window's action never opens in the window opened
// after it.
async function noBoxInTheFindWindow() {
  assert.ok(findWindow, 'the find window is open');
  assert.equal(await findWindow.$('dialog.quelvar-box[open]'), null, 'the find window shows no box');
}

async function waitForQuestion() {
  await page.waitForSelector('#question-banner:not([hidden])', { timeout: limit });
}

async function waitForIdle() {
  await page.waitForFunction(() => {
    const job = document.querySelector('#jobs li.selected');
    return job && !['3', '4', '5'].includes(job.dataset.status) && !job.classList.contains('waiting') &&
      !document.getElementById('synchronise').disabled && document.getElementById('status-bar').textContent === '';
  }, null, { timeout: limit });
}

describe('a new user', () => {
  test('starts the program on a fresh home and sees a first job to fill in', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await page.waitForFunction(() => document.body.dataset.ready === 'yes'
      && document.querySelectorAll('#jobs li').length > 0, null, { timeout: limit });
    const first = await page.textContent('#jobs li .name');
    await page.click(`#jobs li:has(> .name:text-is(${JSON.stringify(first)}))`);
    expectDialog(jobName);
    await page.click('#rename-job');
    await page.waitForSelector(jobRow(jobName), { timeout: limit });
    assert.equal(await page.textContent('#job-name'), jobName);
    await step('first-start', page, 'profile.htm');
  });

  test('opens an empty folder row\'s panel: a local folder, an empty location, nothing written', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const before = await profileText();
    // A folder not placed yet offers nothing to open.
    assert.deepEqual(await page.$$eval(`${folderRow(0)} button`, (buttons) => buttons.map((made) => made.textContent)),
      ['Browse', 'Location']);
    await page.click(`${folderRow(0)} button.location`);
    await page.waitForSelector(locationRow, { timeout: limit });
    assert.equal(await page.inputValue('#wizard-kind'), '3');
    assert.equal(await page.inputValue(`${locationRow} input`), '');
    assert.deepEqual(await page.$$eval('#wizard .wizard-row', (rows) => rows.filter((row) => row.getClientRects().length > 0)
      .map((row) => row.querySelector('label').textContent)), ['Location', 'Security layer']);
    await step('location-panel-empty', page, 'profile.htm');
    // The picker starts at the home folder; Cancel there keeps the row as it was.
    await page.click(`${locationRow} button.helper`);
    await page.waitForSelector('dialog.quelvar-picker[open]', { timeout: limit });
    assert.equal(await page.inputValue('dialog.quelvar-picker .path'), home);
    await step('folder-picker-at-home', page, 'profile.htm');
    await page.click('dialog.quelvar-picker button.cancel');
    assert.equal(await page.inputValue(`${locationRow} input`), '');
    assert.equal(await profileText(), before, 'nothing reached the job');
  });

  test('picks the first folder in the picker and applies it', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await page.click(`${locationRow} button.helper`);
    await page.waitForSelector('dialog.quelvar-picker[open]', { timeout: limit });
    await page.dblclick('dialog.quelvar-picker li:text-is("Photos")');
    await page.waitForFunction((wanted) => document.querySelector('dialog.quelvar-picker .path').value === wanted,
      left, { timeout: limit });
    await page.click('dialog.quelvar-picker button.ok');
    await page.waitForFunction((wanted) => document.querySelector('#wizard .wizard-row input[type="text"]').value === wanted,
      left, { timeout: limit });
    await page.click('#wizard button.apply');
    await page.waitForFunction((wanted) => document.querySelector('#folders tbody tr .address')?.textContent === wanted,
      left, { timeout: limit });
    await page.click('#wizard button.close');
  });

  test('types the second folder: the field keeps its focus and its keys, Close writes nothing', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const before = await profileText();
    await page.click(`${folderRow(1)} button.location`);
    await page.waitForSelector(locationRow, { timeout: limit });
    const field = page.locator(`${locationRow} input`);
    await field.click();
    await page.keyboard.type(right);
    // Ctrl+A selects what was typed; it is not the program's Analyze.
    await page.keyboard.press('Control+a');
    assert.deepEqual(await field.evaluate((input) => [input.selectionStart, input.selectionEnd]), [0, right.length]);
    // Tab goes on to the row's Browse button, the text staying.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Browse');
    assert.equal(await field.inputValue(), right);
    await pause(500);
    assert.equal(await page.textContent('#progress-state'), '', 'no run started');
    await step('location-panel-typed', page, 'profile.htm');
    await page.click('#wizard button.close');
    assert.equal(await page.textContent(`${folderRow(1)} .address`), '(no folder yet)');
    await pause(500);
    assert.equal(await profileText(), before, 'Close undoes nothing: nothing was done');
  });

  test('chooses another kind: the job keeps its folder and the port takes only 1 to 65535', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const before = await profileText();
    await page.click(`${folderRow(0)} button.location`);
    await page.waitForSelector(locationRow, { timeout: limit });
    await page.selectOption('#wizard-kind', '4');
    const port = `${rowOf('Port')} input`;
    await page.waitForSelector(port, { timeout: limit });
    assert.equal(await page.textContent(`${folderRow(0)} .address`), left, 'the folder stays until Apply');
    await page.fill(port, '222299');
    await page.waitForSelector(`${rowOf('Port')} .mismatch:not(:empty)`, { timeout: limit });
    await step('location-panel-port-refused', page, 'profile.htm');
    await page.click('#wizard button.apply');
    assert.equal(await page.evaluate(() => document.activeElement?.closest('.wizard-row')?.querySelector('label')?.textContent),
      'Port', 'Apply sends the user back to the port');
    await page.click('#wizard button.close');
    await pause(500);
    assert.equal(await page.textContent(`${folderRow(0)} .address`), left);
    assert.equal(await profileText(), before);
  });

  test('applies the second folder as typed', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await page.click(`${folderRow(1)} button.location`);
    await page.waitForSelector(locationRow, { timeout: limit });
    await page.fill(`${locationRow} input`, right);
    await page.click('#wizard button.apply');
    await page.waitForFunction((wanted) => document.querySelector('#folders tbody tr:nth-child(2) .address')?.textContent === wanted,
      right, { timeout: limit });
    await page.click('#wizard button.close');
    await step('job-of-two-folders', page, 'profile.htm');
  });

  test('analyzes: the first run\'s question is named where the user looks and taken to', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await page.click('#analyse');
    await waitForQuestion();
    const banner = await page.textContent('#question-banner .question-text');
    assert.match(banner, /^Waiting for your answer: The item differs substantially between the folders/);
    assert.equal(await jobStatus(), 'Waiting for your answer');
    assert.equal(await page.textContent('#progress-state'), 'Waiting for your answer');
    await step('first-run-question', page, 'profile.htm');
    await page.click('#question-answer');
    await page.waitForSelector(`${tab('warning')}.shown`, { timeout: limit });
    await page.waitForSelector('#messages tr.shown-item button.answer:focus', { timeout: limit });
    assert.equal(await page.textContent('#messages tr.shown-item .text'), banner.replace(/^Waiting for your answer: /, ''));
    await step('first-run-question-shown', page, 'profile.htm');
    await page.click('#messages tr.shown-item button.answer:text-is("Ignore")');
    await page.waitForFunction(() => document.getElementById('question-banner').hidden, null, { timeout: limit });
    await page.waitForFunction(() => !document.querySelector('#jobs li.selected')?.classList.contains('waiting'),
      null, { timeout: limit });
    // The answered question leaves; the line of the decision names it once.
    await page.waitForFunction(() => Number(document.querySelector('#tabs [data-tab="warning"] .count')?.textContent) === 0,
      null, { timeout: limit });
    const log = await page.$$eval('#event-log-entries .msg', (lines) => lines.map((line) => line.textContent));
    const decided = log.filter((line) => line.startsWith('Decided by the user'));
    assert.deepEqual(decided, [`Decided by the user: the warning was ignored: The item differs substantially between the folders: ${jobName}`]);
  });

  test('synchronizes: the folders are alike, each item has its row and its icon, and nothing needs attention', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await page.click('#synchronise');
    await waitForIdle();
    await page.waitForFunction(() => document.getElementById('progress').dataset.state === '0', null, { timeout: limit });
    const alike = { ...photos, ...backup };
    assert.deepEqual(await folderTexts(left), alike);
    assert.deepEqual(await folderTexts(right), alike);
    assert.notEqual(await jobStatus(), 'Needs attention');
    await page.click(tab('all'));
    await page.waitForFunction((count) => document.querySelectorAll('#messages tr.message').length === count,
      Object.keys(alike).length, { timeout: limit });
    await countsAre({ all: Object.keys(alike).length, warning: 0 });
    const rows = await page.$$eval('#messages tr.message', (made) => made.map((row) => ({
      text: row.querySelector('.text').textContent,
      icon: Boolean(row.querySelector('.icon img')?.complete && row.querySelector('.icon img').naturalWidth > 0),
    })));
    assert.deepEqual(rows.map((row) => row.text).sort(), Object.keys(alike).sort());
    assert.deepEqual(rows.filter((row) => !row.icon).map((row) => row.text), [], 'rows without a file-type icon');
    // The event log follows its newest entry, and its progress lines count
    // no more items done than planned.
    assert.ok(await page.$eval('#event-log', (pane) => pane.scrollHeight - pane.scrollTop - pane.clientHeight < 2),
      'the event log shows its newest entry');
    const counts = (await page.$$eval('#event-log-entries .msg', (lines) => lines.map((line) => line.textContent)))
      .map((line) => /(\d[\d,]*) of (\d[\d,]*) items/.exec(line)).filter(Boolean)
      .map((found) => [Number(found[1].replace(/,/g, '')), Number(found[2].replace(/,/g, ''))]);
    assert.ok(counts.length > 0, 'the run tells its progress in the event log');
    assert.deepEqual(counts.filter(([done, planned]) => done > planned), [], 'items done past those planned');
    await step('first-run-done', page, 'profile.htm');
  });

  test('makes a conflict, sees its item, and decides it from its row', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    // Changed on both sides, in Backup later.
    await writeFile(join(left, 'notes.txt'), 'changed in Photos');
    const earlier = new Date(Date.now() - 10 * 60 * 1000);
    await utimes(join(left, 'notes.txt'), earlier, earlier);
    await writeFile(join(right, 'notes.txt'), 'changed in Backup, later');
    await page.click('#synchronise');
    await waitForQuestion();
    assert.match(await page.textContent('#question-banner .question-text'),
      /The item changed in more than one folder: \/notes\.txt/);
    await page.click('#question-answer');
    const row = '#messages tr.shown-item';
    await page.waitForSelector(`${row} button.answer:focus`, { timeout: limit });
    const captions = await page.$$eval(`${row} button.answer`, (buttons) => buttons.map((button) => button.textContent));
    for (const wanted of ['Ignore', 'Exclude', 'Stop', 'Show the item', 'Help', 'Ignore all', 'Exclude all'])
      assert.ok(captions.includes(wanted), `${wanted} in ${captions.join(', ')}`);
    await step('conflict-question', page, 'profile.htm');
    // Help opens the warning's page of the help site.
    await page.click(`${row} button.answer:text-is("Help")`);
    for (let waited = 0; (await openedLines()).length === 0 && waited < 50; ++waited) await pause(100);
    const help = await openedLines();
    assert.equal(help.length, 1, help.join('\n'));
    assert.match(help[0], /^https?:\/\/.+\/warnings\//);
    // Show the item: the item's own row in the All tab.
    await page.click(`${row} button.answer:text-is("Show the item")`);
    await page.waitForSelector(`${tab('all')}.shown`, { timeout: limit });
    await page.waitForFunction(() => document.querySelector('#messages tr.shown-item .text')?.textContent === 'notes.txt',
      null, { timeout: limit });
    await step('conflict-item-shown', page, 'profile.htm');
    // Decided from the question's row: Ignore keeps the later change.
    await page.click(tab('warning'));
    await page.waitForSelector('#messages tr.message button.answer:text-is("Ignore")', { timeout: limit });
    await page.click('#messages tr.message button.answer:text-is("Ignore")');
    await waitForIdle();
    assert.equal(await readFile(join(left, 'notes.txt'), 'utf8'), 'changed in Backup, later');
    assert.equal(await readFile(join(right, 'notes.txt'), 'utf8'), 'changed in Backup, later');
    // The tabs count this run alone, and nothing waits any more.
    const items = Object.keys({ ...photos, ...backup }).length;
    await countsAre({ all: items, unchanged: items - 1, warning: 0 });
    assert.notEqual(await jobStatus(), 'Needs attention');
    await step('conflict-decided', page, 'profile.htm');
  });

  test('meets a copy that fails: the row says why, and Details tells more', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    // A photo that goes after the analysis and before its copy.
    await writeFile(join(left, 'sunset.jpg'), 'a sunset');
    await page.click('#analyse');
    await page.waitForFunction(() => document.getElementById('progress-state').textContent === 'Running',
      null, { timeout: limit });
    await rm(join(left, 'sunset.jpg'));
    await page.click('#synchronise');
    await waitForQuestion();
    assert.match(await page.textContent('#question-banner .question-text'), /Cannot copy .*sunset\.jpg/);
    await page.click('#question-answer');
    const row = '#messages tr.shown-item';
    await page.waitForSelector(`${row} button.answer:focus`, { timeout: limit });
    assert.match(await page.textContent(`${row} .text`), /^Cannot copy .*sunset\.jpg/);
    await page.click(`${row} button.answer:text-is("Details")`);
    await page.waitForSelector('#message-details[open]', { timeout: limit });
    const details = await page.$$eval('#message-details dt', (terms) => terms.map((term) => term.textContent));
    assert.ok(details.includes('Message'), details.join(', '));
    assert.ok(details.length > 1, details.join(', '));
    await step('copy-error-details', page, 'profile.htm');
    await page.click('#message-details button.close');
    await page.click(`${row} button.answer:text-is("Skip")`);
    await waitForIdle();
    assert.deepEqual(Object.keys(await folderTexts(right)).sort(), ['beach.jpg', 'forest.jpg', 'notes.txt', 'old.txt']);
  });

  test('changes an option, applies it with OK, and finds it again when the options open anew', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await page.click('#options');
    let options = await openWindow();
    await options.waitForSelector('.quelvar-tree li', { timeout: limit });
    await options.click('.quelvar-tree .row:has(> .text:text-is("Presentation"))');
    const field = options.locator('[data-name="ItemsPerPage"] input');
    await field.waitFor({ timeout: limit });
    await field.fill('25');
    await field.press('Tab');
    await step('options-changed', options, 'options.htm');
    const address = options.url();
    await options.click('#ok');
    await world.letGo(address);
    await options.waitForSelector('main.quelvar-closed', { timeout: limit });
    await options.close();
    await page.click('#options');
    options = await openWindow();
    await options.waitForSelector('.quelvar-tree li', { timeout: limit });
    await options.click('.quelvar-tree .row:has(> .text:text-is("Presentation"))');
    await options.waitForSelector('[data-name="ItemsPerPage"] input', { timeout: limit });
    assert.equal(await options.inputValue('[data-name="ItemsPerPage"] input'), '25');
    await step('options-reopened', options, 'options.htm');
    await options.click('#cancel');
    await world.letGo(options.url());
    await options.close();
  });

  test('finds the job\'s notes: the window names its job and the results their paths', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await page.bringToFront();
    await page.keyboard.press('Control+f');
    const find = await openWindow();
    await find.waitForSelector('#form input.value', { timeout: limit });
    assert.equal(await find.textContent('#caption'), `Find in "${jobName}"`);
    const mask = find.locator('#form input.value').first();
    await mask.fill('*.txt');
    await mask.press('Enter');
    await find.waitForFunction(() => document.getElementById('count').textContent === 'Items found: 2',
      null, { timeout: limit });
    await step('find-window', find, 'find.htm');
    await find.click('#results');
    await page.waitForFunction(() => document.querySelectorAll('#collection li').length === 2, null, { timeout: limit });
    const found = await page.$$eval('#collection li', (items) => items.map((item) => item.textContent));
    assert.deepEqual(found.sort(), ['/notes.txt', '/old.txt']);
    await step('find-results', page, 'profile.htm');
    findWindow = find;
  });

  test('makes a second job onto an SFTP server: its unknown key is asked and trusted, a wrong password reads as a sentence, the job synchronizes',
    async (t) => {
      if (skipWithoutBrowser(world, t)) return;
      if (server.skip) {
        t.skip(`the tests' SFTP server cannot start here: ${server.skip}`);
        return;
      }
      await page.bringToFront();
      const jobsBefore = await page.$$eval('#jobs li .name', (names) => names.map((name) => name.textContent));
      await page.click('#new-job');
      await page.waitForFunction((count) => document.querySelectorAll('#jobs li').length === count,
        jobsBefore.length + 1, { timeout: limit });
      const made = (await page.$$eval('#jobs li .name', (names) => names.map((name) => name.textContent)))
        .find((name) => !jobsBefore.includes(name));
      await page.click(jobRow(made));
      await page.waitForFunction((wanted) => document.getElementById('job-name').textContent === wanted,
        made, { timeout: limit });
      assert.ok(await page.isHidden('#found'), `what was found in "${jobName}" is not shown under another job`);
      expectDialog(serverJob);
      await page.click('#rename-job');
      await page.waitForSelector(jobRow(serverJob), { timeout: limit });
      await page.waitForFunction((wanted) => document.getElementById('job-name').textContent === wanted,
        serverJob, { timeout: limit });

      const letterFolder = join(home, 'Letters');
      await page.click(`${folderRow(0)} button.location`);
      await page.waitForSelector(locationRow, { timeout: limit });
      await page.fill(`${locationRow} input`, letterFolder);
      await apply(page);
      await page.waitForFunction((wanted) => document.querySelector('#folders tbody tr .address')?.textContent === wanted,
        letterFolder, { timeout: limit });
      await page.click('#wizard button.close');

      // The server's folder: its address, port and login typed in the panel.
      await page.click(`${folderRow(1)} button.location`);
      await page.waitForSelector(locationRow, { timeout: limit });
      await chooseKind(page, 5, 'User name');
      await page.fill(`${locationRow} input`, `sftp://${server.host}/`);
      await apply(page);
      await typeInto(page, 'Port', String(server.port));
      await typeInto(page, 'User name', server.user);
      const wrong = 'not the password 4';
      await typeInto(page, 'Password', wrong);
      await apply(page);
      await page.waitForSelector(`${locationRow} input`, { timeout: limit });
      await step('sftp-location-typed', page, 'profile.htm');

      // Browse: the key is not known yet, and the question is the profile
      // window's, not the find window's opened after it.
      const knownHosts = join(home, '.config/quelvar/known_hosts');
      const fingerprint = fingerprintOf(server.hostKey);
      await openDialog(page);
      const asked = await questionAsked(page);
      assert.ok(asked.includes(`[${server.host}]:${server.port}`) && asked.includes(fingerprint), asked);
      assert.ok(!keyLike.test(asked), asked);
      await noBoxInTheFindWindow();
      await step('sftp-host-key-question', page, 'profile.htm');
      await answerQuestion(page, 'Yes');

      // The wrong password: a sentence in the dialog, nothing of the library.
      const refused = 'The server refused the login name or password.';
      await statusShows(page, refused);
      assert.equal(await dialogFailed(page), refused);
      await noBoxInTheFindWindow();
      const [type, key] = server.hostKey.split(/\s+/);
      assert.equal(await readFile(knownHosts, 'utf8'), `[${server.host}]:${server.port} ${type} ${key}\n`);
      await step('sftp-login-refused', page, 'profile.htm');
      await holdsNoSecret({ page }, wrong);
      await cancelDialog(page);

      // The right password: the server's folder lists without a question,
      // and a folder made there becomes the job's.
      await typeInto(page, 'Password', server.password);
      await apply(page);
      await page.waitForSelector(`${locationRow} input`, { timeout: limit });
      await openDialog(page);
      await dialogListed(page, null);
      assert.equal(await page.$('dialog.quelvar-box[open]'), null, 'no question for a trusted key');
      await page.fill(`${browseDialog} [data-control="222"]`, 'Letters');
      await page.click(`${browseDialog} [data-control="223"]`);
      await page.waitForSelector(`${browseDialog} li.selected:text-is("Letters")`, { timeout: limit });
      await step('sftp-folder-made', page, 'profile.htm');
      await page.click(`${browseDialog} [data-control="1"]`);
      await dialogGone(page);
      await locationShows(page, `sftp://${server.host}/Letters`);
      await apply(page);
      await locationShows(page, `sftp://${server.host}/Letters`);
      await page.click('#wizard button.close');
      await holdsNoSecret({ page }, server.password);

      // All the job holds is new to the server's empty folder: the first
      // run asks, as it did for the first job.
      await page.click('#synchronise');
      await waitForQuestion();
      assert.equal(await page.textContent('#question-banner .question-text'),
        `Waiting for your answer (${serverJob}): The item differs substantially between the folders: ${serverJob}`);
      await page.click('#question-answer');
      await page.click('#messages tr.shown-item button.answer:text-is("Ignore")');
      await page.waitForFunction((wanted) => [...document.querySelectorAll('#event-log-entries .msg')]
        .some((line) => line.textContent === wanted), `Job "${serverJob}": synchronization finished`, { timeout: limit });
      await waitForIdle();
      assert.deepEqual(await folderTexts(join(server.root, 'Letters')), letters);
      assert.notEqual(await page.textContent(`${jobRow(serverJob)} .status`), 'Needs attention');
      await noBoxInTheFindWindow();
      await step('sftp-job-synchronized', page, 'profile.htm');
      await findWindow.close();
    });

  test('has written no crash report', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const files = await readdir(dataFolder());
    assert.deepEqual(files.filter((name) => name.startsWith('coredump')), []);
  });
});
