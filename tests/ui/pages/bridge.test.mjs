// The bridge between the program and its pages, driven in a real browser.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { stat } from 'node:fs/promises';
import { screenshot, sendAsThePage, skipWithoutBrowser, startFixture } from './harness.mjs';

let world;
before(async () => { world = await startFixture(); });
after(async () => { await world?.close(); });

const callPage = (name, ...args) => world.page.evaluate(
  ([name, args]) => external.CallPage(name, ...args), [name, args]);

describe('page functions the program calls', () => {
  const cases = [
    ['ReturnMinusOne', [], 'integer 4294967295'],
    ['ReturnTrue', [], 'integer 1'],
    ['ReturnNothing', [], 'nothing'],
    ['ReturnPlainObject', [], 'nothing'],
    ['ReturnFraction', [], 'nothing'],
    ['ReturnText', ['a', 'b'], 'text a|b'],
    ['ReturnTxet', [], 'error 80020006 JavaScript Function is not correct: ReturnTxet'],
  ];
  for (const [name, args, expected] of cases) {
    test(`${name} gives ${expected}`, async (t) => {
      if (skipWithoutBrowser(world, t)) return;
      assert.equal(await callPage(name, ...args), expected);
    });
  }

  test('a function that throws gives its message and its file and line', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.equal(await callPage('Throws'),
      'error 80004005 JavaScript Function: Throws, source:fixture.js:8, Error: thrown on purpose');
  });

  test('nested calls keep their order', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.equal(await callPage('Outer'), 'text outer');
    assert.equal(await world.page.evaluate(() => external.Log()),
      'outer begins,inner,inner says text inner,outer ends');
  });

  test('an idle page is called through its events', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await world.page.evaluate(() => external.CallPageLater('Idle'));
    await world.page.waitForFunction(() => external.Later() !== '', null, { timeout: 30000 });
    assert.equal(await world.page.evaluate(() => external.Later()), 'integer 7');
  });

  const logEndsWith = (entries) => world.page.waitForFunction(
    (entries) => external.Log().endsWith(entries), entries, { timeout: 30000 });

  test('a call made inside a call that waits for it reaches the page, and each takes its own answer', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.equal(await callPage('OuterCallsLater'), 'text outer');
    await logEndsWith('outer begins,outer ends,inner ran');
    await world.page.waitForFunction(() => external.Later() === 'text inner', null, { timeout: 30000 });
  });

  test('an idle page hears a call made while its earlier call waits for it', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await world.page.evaluate(() => external.CallPageLater('AwaitsSecond'));
    await logEndsWith('second ran,first answers');
    await world.page.waitForFunction(() => external.Later() === 'integer 1', null, { timeout: 30000 });
  });
});

describe('members the page calls', () => {
  test('values come back as they went', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const echoed = await world.page.evaluate(() => [
      external.Echo(-1), external.Echo(true), external.Echo('text'), external.Echo(), external.Echo(2.5),
      external.Echo({ a: 1 }),
    ]);
    assert.deepEqual(echoed, [-1, 1, 'text', null, null, null]);
  });

  test('an object of the program reaches the page as a proxy of itself', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.equal(await world.page.evaluate(() => external.IsMade(external.MakeObject())), 1);
  });

  test('a failing member throws in the page', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const message = await world.page.evaluate(() => {
      try { external.NoSuchMember(); return 'no error'; } catch (error) { return error.message; }
    });
    assert.equal(message, 'No member NoSuchMember');
  });
});

describe('what the page sends that it was not asked for', () => {
  const post = (body) => sendAsThePage(world.page, 'call', body);

  test('an answer no call waits for is refused', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.equal((await post({ answer: { result: 1 } })).status, 409);
    // The next call is not answered by it.
    assert.equal(await callPage('ReturnTrue'), 'integer 1');
  });

  test('a forged object id reaches no object', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const reply = await post({ member: 'Echo', object: 999, args: [1] });
    assert.equal(reply.status, 200);
    assert.equal(JSON.parse(reply.text).message, 'The object is gone');
  });
});

describe('the about window', () => {
  test('shows the name, version and site as text', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await world.page.evaluate(() => external.OpenAbout());
    const about = await world.openPage();
    await about.setViewportSize({ width: 300, height: 300 });
    assert.equal(await about.textContent('#name'), 'Quelvar');
    assert.match(await about.textContent('#version'), /^Version \d+\.\d+\.\d+$/);
    assert.equal(await about.getAttribute('#site', 'href'), 'https://www.quelvar.com/');
    const shot = await screenshot(about, 'about');
    if (shot) assert.ok((await stat(shot)).size > 0);
  });
});
