// The external object in a real browser: a window whose window.external
// stands for a fixture object with members, a child it can drop and a
// collection of three user messages.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startFixture } from './harness.mjs';

const E_FAIL = -2147467259;
const DISP_E_UNKNOWNNAME = -2147352570;
const limit = 30000;

let world;
let page;

async function openExternal() {
  await world.page.evaluate(() => external.OpenExternal());
  const opened = await world.openPage();
  await opened.waitForFunction(() => document.getElementById('state')?.textContent === 'ready', null, { timeout: limit });
  return opened;
}

before(async () => {
  world = await startFixture();
  if (!world.skip) page = await openExternal();
});
after(async () => { await world?.close(); });

function skipWithoutBrowser(t) {
  if (!world.skip) return false;
  t.skip(world.skip);
  return true;
}

// The texts of the error boxes shown since the last look.
const boxes = () => world.page.evaluate(() => external.Boxes());
const live = () => world.page.evaluate(() => external.LiveExternals());

// Runs the function in the page; a throw comes back as its number and message.
const attempt = (body, arg) => page.evaluate(([body, arg]) => {
  try {
    return { value: new Function('arg', body)(arg) };
  } catch (error) {
    return { number: error.number, message: error.message };
  }
}, [body, arg]);

describe('keys and members', () => {
  test('Method0 by name and by AbbrToHex invoke the same method', async (t) => {
    if (skipWithoutBrowser(t)) return;
    const { value } = await attempt(`
      const messages = external.CreateUserMessageCollection(external.objID(), 'all');
      return [external.AbbrToHex('M_GetCount'), messages.Method0('M_GetCount'),
              messages.Method0(external.AbbrToHex('M_GetCount')), messages.length()];`);
    assert.deepEqual(value, ['756F437465475F4D000000000000746E', 3, 3, 3]);
  });

  test('Get takes the hexadecimal form only, and a failure shows its box, not its text', async (t) => {
    if (skipWithoutBrowser(t)) return;
    await boxes();
    assert.deepEqual(await attempt(`return external.Get('m_nCount');`), { number: E_FAIL, message: 'The call failed' });
    assert.match(await boxes(), /Wrong ID string length/);
    assert.deepEqual(await attempt(`return [external.Get(external.AbbrToHex('m_nCount')), external.GetM('m_nCount')];`),
      { value: [7, 7] });
  });

  test('SetM with null and undefined empties the member', async (t) => {
    if (skipWithoutBrowser(t)) return;
    const { value } = await attempt(`
      const seen = [];
      external.SetM('m_Value', 'text'); seen.push(external.GetM('m_Value'));
      external.SetM('m_Value', null); seen.push(external.GetM('m_Value'));
      external.SetM('m_Value', 5); seen.push(external.GetM('m_Value'));
      external.SetM('m_Value', undefined); seen.push(external.GetM('m_Value'));
      return seen;`);
    assert.deepEqual(value, ['text', null, 5, null]);
  });

  test('a fractional number, an array or a plain object fails without a box', async (t) => {
    if (skipWithoutBrowser(t)) return;
    await boxes();
    for (const argument of ['2.5', '[1, 2]', '({ a: 1 })']) {
      assert.deepEqual(await attempt(`return external.Method1('M_Echo', ${argument});`),
        { number: E_FAIL, message: 'The call failed' }, argument);
    }
    assert.deepEqual(await attempt(`return [external.Method1('M_Echo', true), external.Method1('M_Echo', -1)];`),
      { value: [1, -1] });
    assert.equal(await boxes(), '');
  });

  test('objID and ObjByID lead to the same object; other lengths fail', async (t) => {
    if (skipWithoutBrowser(t)) return;
    const { value } = await attempt(`
      const id = external.objID();
      return [id.length, external.objID() === id, external.ObjByID(id).objID() === id,
              external.ObjByID('0'.repeat(32)), external.Addr64(),
              external.Method1('M_Echo', external).objID() === id];`);
    // window.external is the first handle; handed back it is the window's object.
    assert.deepEqual(value, [32, true, true, null, 1, true]);
    for (const length of [31, 33]) {
      assert.equal((await attempt(`return external.ObjByID('A'.repeat(${length}));`)).number, E_FAIL);
    }
    await boxes();
  });

  test('an unknown member or method fails', async (t) => {
    if (skipWithoutBrowser(t)) return;
    assert.equal((await attempt(`return external.NoSuchMember();`)).number, DISP_E_UNKNOWNNAME);
    assert.equal((await attempt(`return external.Method0('M_NoSuchMethod');`)).number, E_FAIL);
    await boxes();
  });
});

describe('collections and proxies', () => {
  test('a message collection is walked item by item, then null', async (t) => {
    if (skipWithoutBrowser(t)) return;
    const { value } = await attempt(`
      const messages = external.CreateUserMessageCollection(external.objID(), 'all');
      const texts = [];
      let item = messages.GetFirst();
      for (; item !== null; item = messages.GetNext(item)) texts.push(item.Method0('M_GetMessageText'));
      const last = messages.GetLast();
      return [messages.length(), texts, last.Method0('M_GetMessageText'),
              messages.GetPrev(last).Method0('M_GetMessageText'), typeof messages.Addr64()];`);
    assert.deepEqual(value,
      [3, ['first message', 'second message', 'third message'], 'third message', 'second message', 'number']);
  });

  test('GetNext with a plain object fails after a General Error', async (t) => {
    if (skipWithoutBrowser(t)) return;
    await boxes();
    const failed = await attempt(`
      const messages = external.CreateUserMessageCollection(external.objID(), 'all');
      return messages.GetNext({ not: 'an item' });`);
    assert.equal(failed.number, E_FAIL);
    assert.match(await boxes(), /General Error/);
  });

  test('a proxy whose object is gone answers empty, without an error', async (t) => {
    if (skipWithoutBrowser(t)) return;
    await boxes();
    const { value } = await attempt(`
      const child = external.Method0('M_MakeChild');
      const before = child.GetM('m_nCount');
      external.Method('M_DropChild');
      return [before, child.Method0('M_Echo'), child.GetM('m_nCount'), child.objID()];`);
    assert.deepEqual(value, [7, null, null, null]);
    assert.equal(await boxes(), '');
  });

  test('an owning collection lives while the page holds it and goes with the page', async (t) => {
    if (skipWithoutBrowser(t)) return;
    const other = await openExternal();
    const baseline = await live();
    const kept = await other.evaluate(() => {
      window.kept = external.CreateUserMessageCollection(external.objID(), 'all');
      return window.kept.length();
    });
    assert.equal(kept, 3);
    assert.equal(await live(), baseline + 1);
    const handle = await other.evaluate(() => window.kept.Addr64());
    await other.reload();
    await other.waitForFunction(() => document.getElementById('state')?.textContent === 'ready', null, { timeout: limit });
    await world.page.waitForFunction((baseline) => external.LiveExternals() === baseline, baseline, { timeout: limit });
    // The reloaded document's handle reaches nothing.
    const reply = await other.evaluate((handle) => {
      const request = new XMLHttpRequest();
      request.open('POST', location.pathname.replace(/[^/]*$/, '') + 'call', false);
      request.send(JSON.stringify({ member: 'length', object: handle, args: [] }));
      return JSON.parse(request.responseText);
    }, handle);
    assert.equal(reply.message, 'The object is gone');
    await other.close();
  });
});

describe('handles the page was not given', () => {
  test('a handle of another page reaches nothing here', async (t) => {
    if (skipWithoutBrowser(t)) return;
    // The fixture page holds many proxies; this page far fewer.
    const theirs = await world.page.evaluate(() => {
      window.held = [];
      for (let i = 0; i < 200; ++i) window.held.push(external.MakeObject());
      return window.held.length;
    });
    assert.equal(theirs, 200);
    const reply = await page.evaluate(() => {
      const request = new XMLHttpRequest();
      request.open('POST', location.pathname.replace(/[^/]*$/, '') + 'call', false);
      request.send(JSON.stringify({ member: 'Method0', object: 150, args: ['M_Echo'] }));
      return JSON.parse(request.responseText);
    });
    assert.equal(reply.message, 'The object is gone');
    assert.deepEqual(await attempt(`return external.GetAppName();`), { value: 'Quelvar' });
  });

  test('a handle that is no number of the table reaches nothing', async (t) => {
    if (skipWithoutBrowser(t)) return;
    for (const object of [0, -1, 1.5, 4294967297, '1', null, { external: 1 }]) {
      const reply = await page.evaluate((object) => {
        const request = new XMLHttpRequest();
        request.open('POST', location.pathname.replace(/[^/]*$/, '') + 'call', false);
        request.send(JSON.stringify({ member: 'Method0', object, args: ['M_Echo'] }));
        return JSON.parse(request.responseText);
      }, object);
      assert.equal(reply.message, 'The object is gone', JSON.stringify(object));
    }
  });
});

describe('the command interface through ServerGate', () => {
  test('replies parse in the browser whatever the texts hold', async (t) => {
    if (skipWithoutBrowser(t)) return;
    const text = 'line\nbreak\ttab "quote" /slash\\ back é ✓ \u0001';
    const { value } = await attempt(`
      const added = JSON.parse(external.ServerGate(JSON.stringify({ m: 'AddEventLogMsg', severity: 'warn', msg: arg })));
      const entries = JSON.parse(external.ServerGate('{"m":"GetEventLogMsgs"}'));
      return [added, entries[entries.length - 1]];`, text);
    assert.deepEqual(value[0], { res: true });
    assert.equal(value[1].severity, 'warn');
    assert.equal(value[1].msg, text);
  });

  test('job names with line breaks, tabs, quotes, slashes and non-ASCII come back as they are', async (t) => {
    if (skipWithoutBrowser(t)) return;
    const { value } = await attempt(`
      const jobs = JSON.parse(external.ServerGate('{"m":"GetJobs"}'));
      const second = JSON.parse(external.ServerGate(JSON.stringify({ m: 'GetJobInfo', jobID: jobs[1].jobID })));
      return [jobs.map((job) => job.name), second.name, jobs[0].folders.map((folder) => folder.deviceID)];`);
    assert.deepEqual(value, [['Alpha', 'Line\nTab\t"quote" /slash\\ é ✓'], 'Line\nTab\t"quote" /slash\\ é ✓', [3, 4]]);
  });

  test('the FTP folder\'s attributes hold no password', async (t) => {
    if (skipWithoutBrowser(t)) return;
    const { value } = await attempt(`
      const jobs = JSON.parse(external.ServerGate('{"m":"GetJobs"}'));
      const reply = external.ServerGate(JSON.stringify(
        { m: 'GetJobPathAttributes', jobID: jobs[0].jobID, rootID: jobs[0].folders[1].rootID }));
      return [reply, JSON.parse(reply)];`);
    const [reply, attributes] = value;
    assert.equal(attributes.login, 'me');
    assert.equal(attributes.port, 2121);
    assert.ok(!('password' in attributes) && !('esl_password' in attributes), reply);
    assert.ok(!reply.includes('S3cret-Fixture-Pass'), reply);
  });

  test('broken, deeply nested and huge requests get an error reply and nothing breaks', async (t) => {
    if (skipWithoutBrowser(t)) return;
    const { value } = await attempt(`
      return [external.ServerGate('{"m":'), external.ServerGate('['.repeat(100000)),
              external.ServerGate('{"m":"RenameJob","jobID":12,"newJobName":"x"}'), external.ServerGate('{"m":"Nope"}')];`);
    assert.deepEqual(value, ['{"err":"invalid_format"}', '{"err":"invalid_format"}', '{"err":"invalid_args"}',
      '{"err":"unknown_function"}']);
    const huge = await attempt(`return external.Method1Str('M_Echo', 'x'.repeat(1 << 20)).length;`);
    assert.ok(huge.value === 1 << 20 || huge.message !== undefined);
    assert.deepEqual(await attempt(`return external.GetAppName();`), { value: 'Quelvar' });
    await boxes();
  });
});
