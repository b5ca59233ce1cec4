// The options and find windows in a real browser, opened from the profile
// window of a program whose job "Photos" has synchronised two folders of a
// scratch home: edits applied to both files, a refused value, Defaults
// declined, the tree pane's width kept, a search and its results.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { homeEnvironment, launch, required, scratchHome, screenshot, skipWithoutBrowser } from './harness.mjs';

const limit = 30000;

let world;
let home;
let profile;

const settingsFile = () => join(home, '.config/quelvar/_QUELVAR/default settings.xml');
const profileFile = () => join(home, '.config/quelvar/_QUELVAR/default profile.xml');
const contents = (path) => readFile(path, 'utf8').catch(() => '');

before(async () => {
  world = await launch(required('QUELVAR_OPTIONS_FIXTURE'), async (scratch) => {
    const left = join(scratch, 'left');
    const right = join(scratch, 'right');
    await mkdir(join(left, 'notes'), { recursive: true });
    await mkdir(right);
    for (const [name, text] of [['a.txt', 'a'], ['b.txt', 'b'], ['notes/c.txt', 'c'], ['d.log', 'd']])
      await writeFile(join(left, name), text);
    return [required('QUELVAR_STAGE'), left, right];
  // No service manager of the machine's user is asked anything: the program
  // meets none on the session bus.
  }, (scratch) => ({ ...homeEnvironment(scratch), DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(scratch, 'no-bus')}` }));
  if (world.skip) return;
  home = scratchHome(world.scratch);
  profile = await world.openPage();
  await profile.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limit });
});
after(async () => { await world?.close(); });

// The page of a tree item, chosen by its text.
async function choose(page, text) {
  await page.click(`.quelvar-tree .row:has(> .text:text-is("${text}"))`);
  await page.waitForFunction((wanted) => document.querySelector('#page h1.title')?.textContent === wanted,
    text, { timeout: limit });
}

async function openOptions() {
  await profile.click('#options');
  const page = await world.openPage();
  page.on('pageerror', (error) => console.log('PAGEERROR', error.message));
  page.on('console', (message) => console.log('CONSOLE', message.text()));
  await page.waitForSelector('.quelvar-tree li', { timeout: limit });
  return page;
}

// The width of the tree pane, as the page lays it out.
const treeWidth = (page) => page.$eval('.quelvar-split', (split) => Math.round(split.children[0].getBoundingClientRect().width));

describe('the find window', () => {
  test('counts the messages of the run for a mask and shows them in the profile page', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    // The job's own menu has no Find: its accelerator opens the window for
    // the job the right click chose.
    await profile.click('#jobs li', { button: 'right' });
    await profile.waitForSelector('.quelvar-menu li', { timeout: limit });
    await profile.keyboard.press('Escape');
    await profile.keyboard.press('Control+f');
    const find = await world.openPage();
    const mask = find.locator('#form input.value').first();
    await mask.waitFor({ timeout: limit });
    // The window names the job it searches.
    assert.equal(await find.textContent('#caption'), 'Find in "Photos"');
    assert.equal(await find.title(), 'Find in "Photos"');
    assert.equal(await mask.inputValue(), '*');
    await mask.fill('*.txt');
    await mask.press('Enter');
    await find.waitForFunction(() => document.getElementById('count').textContent === 'Items found: 3',
      null, { timeout: limit });
    assert.equal(await find.isVisible('#results'), true);
    await screenshot(find, 'find-window');
    await find.click('#results');
    await profile.waitForFunction(() => document.querySelectorAll('#collection li').length === 3,
      null, { timeout: limit });
    const found = await profile.$$eval('#collection li', (items) => items.map((item) => item.textContent));
    assert.equal(found.filter((text) => text.includes('.txt')).length, 3, found.join('\n'));
    // Each item is named by its path below the job's folders.
    assert.deepEqual([...found].sort(), ['/a.txt', '/b.txt', '/notes/c.txt']);
    await find.close();
  });
});

describe('the options window', () => {
  let options;

  test('opens at the job chosen in the profile page, its pages in the tree', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    options = await openOptions();
    await options.waitForFunction(() => document.querySelector('#page h1.title')?.textContent === 'Photos',
      null, { timeout: limit });
    const items = await options.$$eval('.quelvar-tree .text', (texts) => texts.map((text) => text.textContent));
    for (const wanted of ['Application', 'Presentation', 'Profile', 'Job order', 'Job groups', 'Photos', 'Filters'])
      assert.ok(items.includes(wanted), `${wanted} in ${items.join(', ')}`);
  });

  test('a job option, the job\'s name, an include rule and an application option reach both files', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const profileBefore = await contents(profileFile());
    await choose(options, 'Synchronization');
    await options.click('[data-name="daylight_saving_time"] input');
    await choose(options, 'Photos');
    options.once('dialog', (dialog) => dialog.accept('Holidays'));
    await options.click('[data-name="rename_btn"] button');
    await options.waitForFunction(() => document.querySelector('#page h1.title')?.textContent === 'Holidays',
      null, { timeout: limit });
    await choose(options, 'Filters');
    const rules = await options.$$('[data-name="PermitionFilter"] .box');
    await options.click('[data-name="PermitionFilterButton"] button');
    await options.waitForFunction((count) => document.querySelectorAll('[data-name="PermitionFilter"] .box').length === count + 1,
      rules.length, { timeout: limit });
    // The new rule's mask has the focus.
    const mask = options.locator('[data-name="PermitionFilter"] .box').last().locator('input.value').first();
    await options.waitForFunction(() => document.activeElement?.matches('[data-name="PermitionFilter"] .box:last-child input.value'),
      null, { timeout: limit });
    await mask.fill('*.jpg');
    await mask.press('Enter');
    await screenshot(options, 'options-job-filters');
    await choose(options, 'Presentation');
    await options.click('[data-name="ShowBanner"] input');
    const settingsBefore = await contents(settingsFile());
    await options.click('#apply');
    await options.waitForFunction(() => document.getElementById('changed').hidden, null, { timeout: limit });
    const written = await contents(profileFile());
    assert.notEqual(written, profileBefore);
    assert.ok(written.includes('Holidays'), 'the new name');
    assert.ok(written.includes('*.jpg'), 'the new rule');
    assert.equal(settingsBefore, '', 'no settings were written before');
    assert.match(await contents(settingsFile()), /ShowBanner/);
    await profile.waitForFunction(() => [...document.querySelectorAll('#jobs li .name')].some((name) => name.textContent === 'Holidays'),
      null, { timeout: limit });
  });

  test('an out-of-range number of items per page shows its message and changes no file', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await choose(options, 'Presentation');
    const before = [await contents(settingsFile()), await contents(profileFile())];
    const field = options.locator('[data-name="ItemsPerPage"] input');
    await field.fill('500');
    await field.press('Tab');
    await options.waitForSelector('[data-name="ItemsPerPage"] .refused', { timeout: limit });
    await screenshot(options, 'options-application');
    await options.click('#apply');
    assert.deepEqual([await contents(settingsFile()), await contents(profileFile())], before);
  });

  test('Defaults answered No change nothing', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await choose(options, 'Presentation');
    const field = options.locator('[data-name="ItemsPerPage"] input');
    await field.fill('40');
    await field.press('Tab');
    await options.waitForFunction(() => !document.getElementById('changed').hidden, null, { timeout: limit });
    let asked = '';
    options.once('dialog', (dialog) => { asked = dialog.message(); return dialog.dismiss(); });
    await options.click('#defaults');
    assert.match(asked, /Presentation/);
    assert.equal(await options.locator('[data-name="ItemsPerPage"] input').inputValue(), '40');
  });

  test('Schedule... sets when the job\'s system task runs: its timer is written beside its service', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const job = '.quelvar-tree li:has(> .row > .text:text-is("Holidays"))';
    if (!await options.$eval(job, (item) => item.classList.contains('expanded')))
      await options.click(`${job} > .row .toggle`);
    await choose(options, 'Schedule');
    await options.click('[data-name="WTS_button_scheduler"] button', { timeout: limit });
    const dialog = 'dialog.quelvar-dialog';
    await options.waitForSelector(`${dialog}[open]`, { timeout: limit });
    assert.equal(await options.textContent(`${dialog} h2`), 'When the job\'s system task runs');
    await options.click(`${dialog} li:text-is("Every Monday")`);
    await options.fill(`${dialog} [data-control="4"]`, '25:00');
    await options.click(`${dialog} [data-control="1"]`);
    await options.waitForFunction((selector) => document.querySelector(selector)?.textContent.includes('25:00'),
      `${dialog} .status`, { timeout: limit });
    await options.fill(`${dialog} [data-control="4"]`, '7:30');
    await screenshot(options, 'options-task-schedule');
    await options.click(`${dialog} [data-control="1"]`);
    // The suite has no service manager: a box says the timer cannot run yet.
    const box = 'dialog.quelvar-box';
    await options.waitForSelector(box, { timeout: limit });
    assert.match(await options.textContent(`${box} p`), /^The job's system task cannot run on this schedule: /);
    await options.click(`${box} button`);
    const units = join(home, '.config/systemd/user');
    const files = (await readdir(units)).sort();
    assert.equal(files.length, 2, files.join(', '));
    assert.match(files[0], /^Quelvar_-7B[0-9A-F]{32}-7D\.service$/);
    assert.equal(files[1], files[0].replace(/\.service$/, '.timer'));
    const timer = await contents(join(units, files[1]));
    assert.match(timer, /^OnCalendar=Mon \*-\*-\* 07:30:00$/m);
    assert.match(timer, /^Persistent=true$/m);
    assert.match(await contents(join(units, files[0])), /"-s" "Holidays"$/m);
  });

  test('the tree pane keeps the width the user left it at', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const before = await treeWidth(options);
    const bar = await options.$('.quelvar-split-bar');
    const box = await bar.boundingBox();
    // Held at its left edge: the bar's left edge follows the pointer.
    await options.mouse.move(box.x + 1, box.y + box.height / 2);
    await options.mouse.down();
    await options.mouse.move(box.x + 1 + 80, box.y + box.height / 2, { steps: 8 });
    await options.mouse.up();
    const moved = await treeWidth(options);
    assert.ok(Math.abs(moved - before - 80) <= 2, `${before} -> ${moved}`);
    const address = options.url();
    await options.click('#cancel');
    // The browser keeps a window the test opened from closing itself: the
    // tab closes once the program has let its window go, else Options would
    // find the window still open and only show it.
    await world.letGo(address);
    await options.close();
    options = await openOptions();
    await options.waitForFunction((width) => Math.abs(document.querySelector('.quelvar-split').children[0]
      .getBoundingClientRect().width - width) <= 2, moved, { timeout: limit });
  });

  test('OK closes the window: a tab the browser keeps open says so instead of a page nobody answers', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const address = options.url();
    await options.click('#ok');
    await world.letGo(address);
    await options.waitForSelector('main.quelvar-closed', { timeout: limit });
    assert.equal(await options.title(), 'Closed');
    assert.equal(await options.$('#ok'), null);
    await screenshot(options, 'options-closed');
    await options.close();
  });
});
