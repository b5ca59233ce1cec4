// The menus of the profile window in a real browser: `quelvar` on a scratch
// home whose job, named with markup and script, keeps two real folders
// alike. The menu bar's drop-downs are built as they open: the Job drop-down
// synchronises the job and lists the jobs by their names as text, the View
// drop-down shows accelerator texts at the right, the Edit drop-down acts
// where the focus was. A right click on the job draws its menu, whose
// direction entries change the job's direction; one on a message draws its
// item's menu. Escape closes a menu and runs nothing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { launchWithJob, scratchHome, screenshot, skipWithoutBrowser } from './harness.mjs';

const limit = 60000;
const jobName = 'Menus <img src=x onerror=window.__owned=1><script>window.__owned=2</script>';
const lonelyFile = 'menus-only-file.txt';
const menu = 'div.quelvar-menu';

let world;
let home;
let left;
let right;
let page;

before(async () => {
  world = await launchWithJob(jobName,
    Object.fromEntries(['a.txt', 'b.txt', lonelyFile].map((name) => [name, `text of ${name}`])));
  ({ left, right } = world);
  if (world.skip) return;
  home = scratchHome(world.scratch);
  page = await world.openPage();
  page.on('pageerror', (error) => console.log('PAGEERROR', error.message));
  await page.setViewportSize({ width: 1024, height: 800 });
  await page.waitForFunction(() => document.body.dataset.ready === 'yes'
    && document.querySelectorAll('.quelvar-menu-bar li').length === 6, null, { timeout: limit });
  await page.click(`#jobs li:has(> .name:text-is(${JSON.stringify(jobName)}))`);
  await page.waitForFunction((wanted) => document.getElementById('job-name').textContent === wanted,
    jobName, { timeout: limit });
});
after(async () => { await world?.close(); });

const profileFile = () => join(home, '.config/quelvar/_QUELVAR/default profile.xml');
const profileText = () => readFile(profileFile(), 'utf8').catch(() => '');
const pause = () => new Promise((resolve) => setTimeout(resolve, 100));

async function folderTexts(folder) {
  const texts = {};
  for (const name of await readdir(folder)) {
    if (name !== '_QUELVAR') texts[name] = await readFile(join(folder, name), 'utf8');
  }
  return texts;
}

// The profile file once the program has saved what the test waits for.
async function profileWhere(holds, what) {
  const deadline = Date.now() + limit;
  for (;;) {
    const text = await profileText();
    if (holds(text)) return text;
    assert.ok(Date.now() < deadline, `the profile file never showed ${what}`);
    await pause();
  }
}

// The job's direction as the profile file keeps it, and its folders' IDs in order.
const directionOf = (text) => text.match(/v="winner_tree_id"\/><m k="m_Value" v="([0-9A-F]{32})"/)?.[1];
const folderIDsOf = (text) => [...text.matchAll(/<i k="m_cidTreeID" v="([0-9A-F]{32})"/g)].map((found) => found[1]);

// The entries of a drawn list: the label's text, the accelerator's, the marks.
const entriesOf = (list) => page.$$eval(`${list} > li`, (items) => items.map((item) => ({
  label: item.querySelector(':scope > span')?.textContent ?? '',
  keys: item.querySelector(':scope > .accelerator')?.textContent ?? '',
  kind: ['separator', 'popup', 'checked', 'disabled'].filter((mark) => item.classList.contains(mark)),
})));

const entry = (list, label) => `${list} > li:has(> span:text-is(${JSON.stringify(label)}))`;

// Opens drop-down `caption` of the bar and waits until it is drawn below it.
async function openDropDown(caption) {
  await page.click(`.quelvar-menu-bar li:text-is(${JSON.stringify(caption)})`);
  await page.waitForSelector(`${menu} > ul > li`, { timeout: limit });
}

async function rightClickJob() {
  await page.click(`#jobs li:has(> .name:text-is(${JSON.stringify(jobName)}))`, { button: 'right' });
  await page.waitForSelector(`${menu} > ul > li`, { timeout: limit });
}

// The direction sub-menu of the job's menu, hovered open.
async function directionEntries() {
  await page.hover(entry(`${menu} > ul`, 'Direction'));
  return entriesOf(`${entry(`${menu} > ul`, 'Direction')} > ul`);
}

const menuClosed = () => page.waitForSelector(menu, { state: 'detached', timeout: limit });

// Runs until the second folder holds what the first does and the job is
// idle again, answering each question of the run on the way.
async function synchronised() {
  const deadline = Date.now() + limit;
  for (;;) {
    const alike = JSON.stringify(await folderTexts(right)) === JSON.stringify(await folderTexts(left));
    const idle = await page.evaluate(() => {
      const job = document.querySelector('#jobs li.selected');
      return Boolean(job) && !['3', '4', '5'].includes(job.dataset.status) && !document.getElementById('synchronise').disabled;
    });
    if (alike && idle) return;
    if (Number(await page.textContent('#tabs [data-tab="warning"] .count').catch(() => '0')) > 0) {
      if (!(await page.$('#tabs [data-tab="warning"].shown'))) await page.click('#tabs [data-tab="warning"]');
      // Each question once: the first answer of a row not answered yet.
      await page.evaluate(() => {
        const button = [...document.querySelectorAll('#messages tr.message button.answer')]
          .find((candidate) => !candidate.closest('tr').dataset.answered);
        if (!button) return;
        button.closest('tr').dataset.answered = 'yes';
        button.click();
      });
    }
    assert.ok(Date.now() < deadline, 'the folders never became alike with the job idle');
    await pause();
  }
}

describe('the menu bar', () => {
  test('shows its six drop-downs by their captions', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.deepEqual(await page.$$eval('.quelvar-menu-bar li', (items) => items.map((item) => item.textContent)),
      ['File', 'Edit', 'View', 'Job', 'Language', 'Help']);
  });

  test('the Job drop-down lists the job by its name as text and its Synchronize entry runs it', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await openDropDown('Job');
    const bar = await page.locator('.quelvar-menu-bar li:text-is("Job")').boundingBox();
    const drawn = await page.locator(menu).boundingBox();
    assert.deepEqual([Math.round(drawn.x), Math.round(drawn.y)], [Math.round(bar.x), Math.round(bar.y + bar.height)],
      'below its entry');
    const entries = await entriesOf(`${menu} > ul`);
    const job = entries.find((item) => item.label === jobName);
    assert.ok(job, JSON.stringify(entries));
    assert.deepEqual(job.kind, ['checked'], 'the selected job is checked');
    assert.equal(await page.$(`${menu} img, ${menu} script`), null);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    await screenshot(page, 'menu-bar-job');
    const synchronise = entries.find((item) => item.label === 'Synchronize');
    assert.equal(synchronise?.keys, 'Ctrl+S');
    await page.click(entry(`${menu} > ul`, 'Synchronize'));
    await menuClosed();
    await synchronised();
    assert.deepEqual(Object.keys(await folderTexts(right)).sort(), ['a.txt', 'b.txt', lonelyFile]);
  });

  test('the View drop-down shows the Options entry\'s accelerator text at its right', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await openDropDown('View');
    const options = entry(`${menu} > ul`, 'Options');
    const [label, keys, row] = await Promise.all([
      page.locator(`${options} > span:first-child`).boundingBox(),
      page.locator(`${options} > .accelerator`).boundingBox(),
      page.locator(options).boundingBox(),
    ]);
    assert.equal(await page.textContent(`${options} > .accelerator`), 'Ctrl+O');
    assert.ok(keys.x > label.x + label.width, 'the keys come after the caption');
    assert.ok(row.x + row.width - (keys.x + keys.width) < 30, 'the keys end at the entry\'s right');
    await screenshot(page, 'menu-bar-view');
    await page.keyboard.press('Escape');
    await menuClosed();
  });

  test('the Edit drop-down acts where the focus and the selection were', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    // An edit field of the page holding a selection.
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'menus-edit';
      field.value = 'some words';
      document.getElementById('job-pane').prepend(field);
      field.focus();
      field.select();
    });
    await openDropDown('Edit');
    const entries = await entriesOf(`${menu} > ul`);
    assert.deepEqual(entries.slice(0, 3), [
      { label: 'Cut', keys: '', kind: [] },
      { label: 'Copy', keys: '', kind: [] },
      { label: 'Paste', keys: '', kind: [] },
    ]);
    await page.keyboard.press('Escape');
    await menuClosed();
    assert.deepEqual(await page.evaluate(() => {
      const field = document.activeElement;
      const kept = [field.id, field.selectionStart, field.selectionEnd];
      field.remove();
      return kept;
    }), ['menus-edit', 0, 'some words'.length]);
  });
});

describe('the job\'s menu', () => {
  test('shows its sub-menus with the direction checked, and a choice changes the direction', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await rightClickJob();
    const entries = await entriesOf(`${menu} > ul`);
    for (const caption of ['Direction', 'Versions', 'Folders'])
      assert.ok(entries.some((item) => item.label === caption && item.kind.includes('popup')), `${caption} in ${JSON.stringify(entries)}`);
    const both = 'None: changes go both ways';
    const directions = await directionEntries();
    assert.equal(directions.length, 3, JSON.stringify(directions));
    assert.deepEqual(directions.filter((item) => item.kind.includes('checked')).map((item) => item.label), [both]);
    await screenshot(page, 'job-menu-direction');
    const before = await profileText();
    const bothWays = directionOf(before);
    const [leftID] = folderIDsOf(before);
    assert.ok(bothWays && leftID && bothWays !== leftID, 'the profile file names the direction and the folders');
    const first = directions[0].label;
    await page.click(entry(`${entry(`${menu} > ul`, 'Direction')} > ul`, first));
    await menuClosed();
    // The job keeps its new direction in the profile file: the first folder leads.
    await profileWhere((text) => directionOf(text) === leftID, 'the first folder leading');
    await rightClickJob();
    const now = await directionEntries();
    assert.deepEqual(now.filter((item) => item.kind.includes('checked')).map((item) => item.label), [first]);
    await page.click(entry(`${entry(`${menu} > ul`, 'Direction')} > ul`, both));
    await menuClosed();
    await profileWhere((text) => directionOf(text) === bothWays, 'the direction both ways again');
  });

  test('Escape closes it and runs nothing', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await rightClickJob();
    const directions = await directionEntries();
    const other = directions.find((item) => !item.kind.includes('checked'));
    await page.hover(entry(`${entry(`${menu} > ul`, 'Direction')} > ul`, other.label));
    await page.keyboard.press('Escape');
    await menuClosed();
    // The next menu is built once the program has taken the last one's answer.
    await rightClickJob();
    const now = await directionEntries();
    assert.deepEqual(now.filter((item) => item.kind.includes('checked')).map((item) => item.label),
      directions.filter((item) => item.kind.includes('checked')).map((item) => item.label));
    await page.keyboard.press('Escape');
    await menuClosed();
  });
});

describe('an item\'s menu', () => {
  test('a right click on a message draws its item\'s menu, and its exclude entry keeps a filter', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await page.click('#tabs [data-tab="all"]');
    const row = `#messages tr.message:has(.text:has-text(${JSON.stringify(lonelyFile)}))`;
    await page.waitForSelector(row, { timeout: limit });
    await page.click(row, { button: 'right' });
    await page.waitForSelector(`${menu} > ul > li`, { timeout: limit });
    const entries = await entriesOf(`${menu} > ul`);
    const exclude = entries.find((item) => item.label.startsWith('Exclude the file') && item.label.includes(lonelyFile))?.label;
    assert.ok(exclude, JSON.stringify(entries));
    assert.ok(entries.some((item) => item.label === 'Help topics' && item.keys === 'F1'), JSON.stringify(entries));
    await page.hover(entry(`${menu} > ul`, 'Sort'));
    const sorting = await entriesOf(`${entry(`${menu} > ul`, 'Sort')} > ul`);
    assert.deepEqual(sorting.filter((item) => item.kind.includes('checked')).map((item) => item.label),
      [sorting.find((item) => !item.kind.includes('separator')).label], 'the default order is checked');
    await screenshot(page, 'item-menu');
    assert.ok(!(await profileText()).includes(lonelyFile));
    await page.click(entry(`${menu} > ul`, exclude));
    await menuClosed();
    await profileWhere((text) => text.includes(lonelyFile), 'the exclude filter');
  });
});
