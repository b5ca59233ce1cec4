// The program's named clipboard formats on the system clipboard of a real
// browser: a copy is written by the page as a web custom format holding
// exactly the program's bytes, and what the system clipboard holds under
// such a format when the page gains focus becomes the program's copy.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { skipWithoutBrowser, startFixture } from './harness.mjs';

const limit = 30000;
// A document with characters that a text conversion would change.
const rules = '<?xml version="1.0" encoding="UTF-8"?>\r\n<list name="Grüße &amp; \u{1F600}">\t</list>\n';

let world;
before(async () => {
  world = await startFixture();
  if (world.skip) return;
  await world.context.grantPermissions(['clipboard-read', 'clipboard-write'],
    { origin: new URL(world.page.url()).origin });
});
after(async () => { await world?.close(); });

// The bytes the system clipboard holds under the web format, as UTF-8 text;
// null without them.
async function systemClipboard(type) {
  return world.page.evaluate(async (wanted) => {
    for (const item of await navigator.clipboard.read()) {
      if (item.types.includes(wanted)) return new TextDecoder().decode(await (await item.getType(wanted)).arrayBuffer());
    }
    return null;
  }, type);
}

describe('the named clipboard formats', () => {
  test('a copy puts exactly the program\'s bytes on the system clipboard under the web format', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await world.page.bringToFront();
    await world.page.evaluate((text) => external.CopyLater('SyncSetFiltersFormat', text), rules);
    await world.page.waitForFunction(() => external.Picked() !== '', null, { timeout: limit });
    assert.equal(await world.page.evaluate(() => external.Picked()), 'copied');
    assert.equal(await systemClipboard('web application/x-syncsetfiltersformat'), rules);
    assert.equal(await world.page.evaluate(() => external.ClipboardHolds('SyncSetFiltersFormat')), rules);
  });

  test('another program\'s copy under a known format is taken when the page gains focus', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const other = '<rule mask="*.tmp"/>';
    await world.page.evaluate(async (text) => {
      const type = 'application/x-syncfilterformat';
      await navigator.clipboard.write([new ClipboardItem({ ['web ' + type]: new Blob([text], { type }) })]);
      window.dispatchEvent(new Event('focus'));
    }, other);
    await world.page.waitForFunction((text) => external.ClipboardHolds('SyncFilterFormat') === text, other,
      { timeout: limit });
    assert.equal(await world.page.evaluate(() => external.ClipboardHolds('SyncSetFiltersFormat')), 'nothing',
      'the copy replaced the earlier one');
  });
});
