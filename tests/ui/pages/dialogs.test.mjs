// The program's dialogs as the shim draws them from the program's model, in
// a real browser: the page asks without waiting in its call, draws the
// controls by id, tells the program what the user did, and the program's
// DoModal ends when the dialog does.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, skipWithoutBrowser, startFixture } from './harness.mjs';

const limit = 30000;
const dialog = 'dialog.quelvar-dialog';

let world;
before(async () => { world = await startFixture(); });
after(async () => { await world?.close(); });

async function openDialog() {
  await world.page.evaluate(() => {
    window.dialogEnded = null;
    quelvarWithoutWaiting(external, 'DialogNow').then((ended) => { window.dialogEnded = ended; },
      (error) => { window.dialogEnded = 'failed ' + error.message; });
  });
  await world.page.waitForSelector(`${dialog}[open]`, { timeout: limit });
}

async function ended() {
  await world.page.waitForFunction(() => window.dialogEnded !== null, null, { timeout: limit });
  return world.page.evaluate(() => window.dialogEnded);
}

async function status() {
  return world.page.textContent(`${dialog} .status`);
}

describe('a dialog drawn from the program\'s model', () => {
  test('shows its controls by id, names as text, and tells the program each action', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await openDialog();
    const ids = await world.page.$$eval(`${dialog} [data-control]`, (made) => made.map((m) => m.dataset.control));
    assert.deepEqual(ids, ['224', '225', '221', '222', '223', '1', '2']);
    assert.equal(await world.page.inputValue(`${dialog} [data-control="225"]`), 'ftp://host/data');
    assert.equal(await world.page.isDisabled(`${dialog} [data-control="224"]`), true);
    const entries = await world.page.$$eval(`${dialog} li`, (items) => items.map((item) => item.textContent));
    assert.deepEqual(entries, ['<b onclick=alert(1)>bold</b>', 'plain']);
    assert.equal(await world.page.locator(`${dialog} li b`).count(), 0);
    await world.page.click(`${dialog} li:text-is("plain")`);
    await world.page.fill(`${dialog} [data-control="222"]`, 'Reports');
    await world.page.click(`${dialog} [data-control="223"]`);
    await world.page.waitForFunction((selector) => document.querySelector(selector)?.textContent.startsWith('heard'),
      `${dialog} .status`, { timeout: limit });
    assert.equal(await status(), 'heard click 223 selected 1 focus 223 text Reports');
    await screenshot(world.page, 'dialog-model');
    // Enter in the name is the default button, with the name's focus told.
    await world.page.press(`${dialog} [data-control="222"]`, 'Enter');
    assert.equal(await ended(), 'ended 1 after click 1 selected 1 focus 222 text Reports');
    assert.equal(await world.page.locator(dialog).count(), 0);
  });

  test('Escape closes it as Cancel, and the page can call the program again', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await openDialog();
    await world.page.keyboard.press('Escape');
    assert.match(await ended(), /^ended 2 after close 0/);
    assert.equal(await world.page.evaluate(() => external.Echo('still here')), 'still here');
  });
});
