// The windows' own page parts, driven in a real browser: the folder picker
// the shim draws and the version check's frame for the service's reply.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { screenshot, skipWithoutBrowser, startFixture } from './harness.mjs';

const includeFiles = 0x4000;
const limit = 30000;

let world;
let root;
before(async () => {
  world = await startFixture();
  root = await mkdtemp(join(process.env.TMPDIR || tmpdir(), 'quelvar-picker-'));
  await mkdir(join(root, 'a', 'b'), { recursive: true });
  await mkdir(join(root, 'c'));
  await writeFile(join(root, 'a', 'file.txt'), 'x');
  await writeFile(join(root, 'top.txt'), 'x');
});
after(async () => {
  await world?.close();
  if (root) await rm(root, { recursive: true, force: true });
});

const picker = 'dialog.quelvar-picker';

async function startPicker(start, flags = 0) {
  await world.page.evaluate(([start, flags]) => external.PickFolderLater(start, flags), [start, flags]);
  await world.page.waitForSelector(`${picker}[open]`, { timeout: limit });
}

async function listed() {
  return world.page.$$eval(`${picker} li`, (items) => items.map((item) => item.textContent));
}

async function picked() {
  await world.page.waitForFunction(() => external.Picked() !== '', null, { timeout: limit });
  return world.page.evaluate(() => external.Picked());
}

describe('the folder picker', () => {
  test('lists folders, opens one on a double click and gives the one chosen', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await startPicker(root);
    assert.deepEqual(await listed(), ['..', 'a', 'c']);
    assert.equal(await world.page.inputValue(`${picker} .path`), root);
    await screenshot(world.page, 'folder-picker');
    await world.page.dblclick(`${picker} li:text-is("a")`);
    // The first click of the two already names the folder: wait for its listing.
    await world.page.waitForFunction(() => [...document.querySelectorAll('dialog.quelvar-picker li')]
      .some((item) => item.textContent === 'b'), null, { timeout: limit });
    assert.deepEqual(await listed(), ['..', 'b']);
    assert.equal(await world.page.inputValue(`${picker} .path`), `${root}/a`);
    await world.page.click(`${picker} li:text-is("b")`);
    await world.page.click(`${picker} button.ok`);
    assert.equal(await picked(), `chose ${root}/a/b`);
    assert.equal(await world.page.$(`${picker}[open]`), null);
  });

  test('with files included a file may be chosen', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await startPicker(join(root, 'a'), includeFiles);
    assert.deepEqual(await listed(), ['..', 'b', 'file.txt']);
    await world.page.click(`${picker} li:text-is("file.txt")`);
    await world.page.click(`${picker} button.ok`);
    assert.equal(await picked(), `chose ${root}/a/file.txt`);
  });

  for (const [name, act] of [
    ['Cancel', () => world.page.click(`${picker} button.cancel`)],
    ['Escape', () => world.page.keyboard.press('Escape')],
  ]) {
    test(`${name} chooses nothing`, async (t) => {
      if (skipWithoutBrowser(world, t)) return;
      await startPicker(root);
      await act();
      assert.equal(await picked(), 'cancelled');
    });
  }

  for (const [name, typed] of [
    ['a relative path', 'a/b'],
    ['a file while files are not included', 'top.txt'],
    ['a path that does not exist', 'missing'],
  ]) {
    test(`${name} is not taken and the folder is shown again`, async (t) => {
      if (skipWithoutBrowser(world, t)) return;
      await startPicker(root);
      await world.page.fill(`${picker} .path`, typed.includes('/') ? typed : join(root, typed));
      await world.page.click(`${picker} button.ok`);
      await world.page.waitForFunction((root) => {
        const dialog = document.querySelector('dialog.quelvar-picker');
        return dialog.open && dialog.querySelector('.path').value === root;
      }, root, { timeout: limit });
      assert.equal(await world.page.evaluate(() => external.Picked()), '');
      await world.page.click(`${picker} button.cancel`);
      assert.equal(await picked(), 'cancelled');
    });
  }

  test('inside a call the page asks for the path in a prompt', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const target = join(root, 'c');
    const answered = new Promise((resolve) => {
      world.page.once('dialog', async (dialog) => {
        resolve([dialog.type(), dialog.defaultValue()]);
        await dialog.accept(target);
      });
    });
    const outcome = await world.page.evaluate((root) => external.PickFolderNow(root), root);
    assert.deepEqual(await answered, ['prompt', root]);
    assert.equal(outcome, `chose ${target}`);
  });
});

describe('the version check', () => {
  test('shows the service reply in a frame that runs none of its scripts', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await world.page.evaluate(() => external.OpenPage('versioncheck.htm'));
    const check = await world.openPage();
    await check.setViewportSize({ width: 420, height: 320 });
    const reply = '<p id="version_check_result">update_recommended</p><p>A newer version is out.</p>' +
      '<script>document.body.dataset.ran = "1"; parent.document.title = "taken";</script>';
    assert.equal(await world.page.evaluate((reply) => external.CallOther('ShowReply', reply), reply), 'integer 1');
    await check.waitForSelector('#reply:not([hidden])', { timeout: limit });
    const frame = check.frames().find((candidate) => candidate !== check.mainFrame());
    assert.ok(frame, 'the reply has its frame');
    await frame.waitForSelector('text=A newer version is out.', { timeout: limit });
    assert.equal(await frame.getAttribute('body', 'data-ran'), null);
    assert.equal(await check.title(), 'Version check');
    assert.equal(await check.getAttribute('#reply', 'sandbox'), '');
    await screenshot(check, 'version-check');
  });
});

describe('a popup menu', () => {
  const menu = 'div.quelvar-menu';
  async function openMenu() {
    await world.page.mouse.move(120, 90);
    await world.page.evaluate(() => external.PopupLater());
    await world.page.waitForSelector(menu, { timeout: limit });
  }

  test('shows its entries at the mouse and gives the one clicked', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await openMenu();
    const entries = await world.page.$$eval(`${menu} > ul > li`, (items) =>
      items.map((item) => [item.className, item.querySelector('span')?.textContent ?? '']));
    // No languages are loaded here: the entries show their text keys.
    assert.deepEqual(entries.map(([kind]) => kind), ['', 'separator', 'disabled', 'popup']);
    assert.equal(entries[0][1], 'menu_About');
    assert.equal(entries[3][1], 'View', 'the access key mark goes');
    const box = await world.page.locator(menu).boundingBox();
    assert.deepEqual([box.x, box.y], [120, 90]);
    await world.page.hover(`${menu} li.popup`);
    await screenshot(world.page, 'popup-menu');
    await world.page.click(`${menu} li.disabled`);
    assert.notEqual(await world.page.$(menu), null, 'a disabled entry is not chosen');
    await world.page.click(`${menu} li:has-text("menu_About")`);
    assert.equal(await picked(), '10000');
    assert.equal(await world.page.$(menu), null);
  });

  test('an entry of a drop-down has its own identifier', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await openMenu();
    await world.page.hover(`${menu} li.popup`);
    await world.page.click(`${menu} li.popup li`);
    assert.equal(await picked(), '10002');
  });

  for (const [name, act] of [
    ['Escape', () => world.page.keyboard.press('Escape')],
    ['a click beside it', () => world.page.mouse.click(10, 400)],
  ]) {
    test(`${name} chooses nothing`, async (t) => {
      if (skipWithoutBrowser(world, t)) return;
      await openMenu();
      await act();
      assert.equal(await picked(), '0');
    });
  }
});

describe('a message box', () => {
  const box = 'dialog.quelvar-box';

  test('shows its text as text and gives the button pressed', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await world.page.evaluate(() => external.AskLater('Delete <b>both</b> copies?', 'yesno'));
    await world.page.waitForSelector(`${box}[open]`, { timeout: limit });
    assert.equal(await world.page.textContent(`${box} p`), 'Delete <b>both</b> copies?');
    assert.deepEqual(await world.page.$$eval(`${box} button`, (buttons) => buttons.map((b) => b.textContent)),
      ['Yes', 'No']);
    await screenshot(world.page, 'message-box');
    await world.page.click(`${box} button:text-is("No")`);
    assert.equal(await picked(), '2');
    assert.equal(await world.page.$(box), null);
  });

  test('an error\'s box is marked as one and offers Retry', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await world.page.evaluate(() => external.AskLater('The folder cannot be read.', 'retrycancel'));
    await world.page.waitForSelector(`${box}.error[open]`, { timeout: limit });
    assert.deepEqual(await world.page.$$eval(`${box} button`, (buttons) => buttons.map((b) => b.textContent)),
      ['Retry', 'Cancel']);
    await world.page.click(`${box} button:text-is("Retry")`);
    assert.equal(await picked(), '1');
  });

  test('Escape answers with the last button', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await world.page.evaluate(() => external.AskLater('Go on?', 'okcancel'));
    await world.page.waitForSelector(`${box}[open]`, { timeout: limit });
    await world.page.keyboard.press('Escape');
    assert.equal(await picked(), '2');
  });

  test('inside a call a question is the browser\'s confirm box', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const asked = new Promise((resolve) => {
      world.page.once('dialog', async (dialog) => {
        resolve([dialog.type(), dialog.message()]);
        await dialog.accept();
      });
    });
    assert.equal(await world.page.evaluate(() => external.AskNow('Stop the job?', 'yesno')), '1');
    assert.deepEqual(await asked, ['confirm', 'Quelvar\n\nStop the job?']);
  });

  test('inside a call a box with only OK is shown once the call has ended', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.equal(await world.page.evaluate(() => external.AskNow('The job was stopped.', 'ok')), '1');
    await world.page.waitForSelector(`${box}[open]`, { timeout: limit });
    assert.equal(await world.page.textContent(`${box} p`), 'The job was stopped.');
    await world.page.click(`${box} button`);
    assert.equal(await world.page.$(box), null);
  });
});

describe('split panes', () => {
  const bar = '.quelvar-split > .quelvar-split-bar';

  async function split(orientation, position) {
    await world.page.evaluate(() => {
      const element = document.createElement('div');
      element.className = 'quelvar-split';
      element.style.cssText = 'position: fixed; left: 20px; top: 30px; width: 400px; height: 300px;';
      element.innerHTML = '<div id="first">tree</div><div id="second">page</div>';
      document.body.appendChild(element);
    });
    return world.page.evaluate(([orientation, position]) =>
      external.CallPage('__quelvarSplitter', orientation, position), [orientation, position]);
  }
  async function size(id) {
    const box = await world.page.locator(`#${id}`).boundingBox();
    return [Math.round(box.width), Math.round(box.height)];
  }
  const position = () => world.page.evaluate(() => external.CallPage('__quelvarSplitterPosition'));

  for (const [name, orientation, drag, first, moved] of [
    ['in columns the bar moves across', 1, [{ x: 0, y: 0 }, { x: 80, y: 5 }], [150, 300], 'integer 230'],
    ['in rows the bar moves down', 0, [{ x: 0, y: 0 }, { x: 5, y: 60 }], [400, 150], 'integer 210'],
  ]) {
    test(`${name} and the program reads where it was left`, async (t) => {
      if (skipWithoutBrowser(world, t)) return;
      t.after(() => world.page.evaluate(() => document.querySelector('.quelvar-split')?.remove()));
      assert.equal(await split(orientation, 150), 'integer 1');
      assert.deepEqual(await size('first'), first);
      assert.equal(await position(), 'integer 150');
      const start = await world.page.locator(bar).boundingBox();
      const x = start.x + start.width / 2;
      const y = start.y + start.height / 2;
      await world.page.mouse.move(x + drag[0].x, y + drag[0].y);
      await world.page.mouse.down();
      await world.page.mouse.move(x + drag[1].x, y + drag[1].y, { steps: 4 });
      await world.page.mouse.up();
      // The bar's middle was grabbed: the place follows the pointer, 2 px past the pane.
      const [taken] = (await position()).split(' ').slice(1).map(Number);
      assert.ok(Math.abs(taken - Number(moved.split(' ')[1])) <= 3, `${taken} near ${moved}`);
      await screenshot(world.page, `split-panes-${orientation}`);
    });
  }

  test('a page that goes says where its bar was', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.equal(await split(1, 150), 'integer 1');
    const start = await world.page.locator(bar).boundingBox();
    await world.page.mouse.move(start.x + 2, start.y + 20);
    await world.page.mouse.down();
    await world.page.mouse.move(start.x + 40, start.y + 20, { steps: 4 });
    await world.page.mouse.up();
    assert.equal(await position(), 'integer 190');
    // A reload is a page that goes and comes back; the new page has no panes.
    await world.page.reload();
    await world.page.waitForFunction(() => document.getElementById('state')?.textContent === 'ready',
      null, { timeout: limit });
    await world.page.waitForFunction(() => external.ReportedSplitter() === '190', null, { timeout: limit });
    assert.equal(await position(), 'nothing');
  });

  test('a bar dragged past the edge stays at it, and a page without panes says so', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.equal(await world.page.evaluate(() => external.CallPage('__quelvarSplitter', 1, 40)), 'integer 0');
    t.after(() => world.page.evaluate(() => document.querySelector('.quelvar-split')?.remove()));
    assert.equal(await split(1, 40), 'integer 1');
    const start = await world.page.locator(bar).boundingBox();
    await world.page.mouse.move(start.x + 2, start.y + 20);
    await world.page.mouse.down();
    await world.page.mouse.move(2, start.y + 20, { steps: 4 });
    await world.page.mouse.up();
    assert.equal(await position(), 'integer 0');
  });
});
