// The external object in a real browser: a window whose window.external
// stands for a fixture object with members, which makes message collections
// over a job the fixture program ran in its scratch home: two local folders
// between which the run copied files, met a file changed on both sides and
// a file too large to be written.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sendAsThePage, skipWithoutBrowser, startFixture } from './harness.mjs';

const E_FAIL = -2147467259;
const DISP_E_UNKNOWNNAME = -2147352570;
const limit = 30000;
// The runs of the job before any test: the first made the folders alike.
const runsBefore = 2;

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

// The texts of the error boxes shown since the last look.
const boxes = () => world.page.evaluate(() => external.Boxes());
const live = () => world.page.evaluate(() => external.LiveExternals());

// The live count once what earlier cases dropped is gone: their proxies go
// whenever a page's garbage is collected, and their objects a second after,
// so a count taken without this could fall during a case.
async function settledLive() {
  for (const each of world.context.pages()) {
    const session = await world.context.newCDPSession(each);
    await session.send('HeapProfiler.collectGarbage');
    await session.detach();
  }
  let count = await live();
  for (let steadySince = Date.now(); Date.now() - steadySince < 1500;) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    const now = await live();
    if (now !== count) [count, steadySince] = [now, Date.now()];
  }
  return count;
}

// Runs the function in the page; a throw comes back as its number and message.
const attempt = (body, arg) => page.evaluate(([body, arg]) => {
  try {
    return { value: new Function('arg', body)(arg) };
  } catch (error) {
    return { number: error.number, message: error.message };
  }
}, [body, arg]);

// Page script: a new collection of the job's messages: "log" every one of
// them in its order, "all" those about its items.
const collection = (kind) =>
  `external.CreateUserMessageCollection(external.GetObjM('m_wpJob').objID(), '${kind}')`;
// Page script: the messages of the collection `messages`, first to last.
const walk = `
  const walked = [];
  for (let item = messages.GetFirst(); item !== null; item = messages.GetNext(item)) walked.push(item);`;

describe('the messages of the job that ran', () => {
  test('its log is walked message by message to null, either way, and knows its length', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const { value } = await attempt(`
      const messages = ${collection('log')};
      ${walk}
      const backwards = [];
      for (let item = messages.GetLast(); item !== null; item = messages.GetPrev(item)) backwards.unshift(item.objID());
      return { runs: external.Method0('M_CompletedRuns'), length: messages.length(),
               ids: walked.map((item) => item.objID()), backwards,
               texts: walked.map((item) => item.Method0('M_GetMessageText')) };`);
    assert.equal(value.runs, runsBefore);
    assert.equal(value.length, value.ids.length);
    assert.deepEqual(value.backwards, value.ids);
    assert.equal(new Set(value.ids).size, value.ids.length);
    const texts = value.texts.join('\n');
    for (const said of [/Copied \S+\/left\/new on the left\.txt to \S+\/right\/new on the left\.txt/,
      /Copied \S+\/right\/new on the right\.txt to /, /changed in more than one folder: \/both\.txt/,
      /Cannot copy \S+\/left\/too large\.bin to /, /Job "Photos": 0 deleted, 1 conflicts, 1 errors, 0 left out/])
      assert.match(texts, said);
  });

  test('the messages about its items lead to their items', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const { value } = await attempt(`
      const messages = ${collection('all')};
      ${walk}
      return { states: walked.map((item) => item.GetM('ATTR_USIS')),
               aboutItems: walked.map((item) => item.IsSyncItemMsg() && item.GetObjM('m_SolutionWPtr') !== null),
               changed: external.AbbrToHex('USIS_SyncItemChanged'), made: external.AbbrToHex('USIS_SyncItemNew') };`);
    assert.ok(value.aboutItems.length > 0 && value.aboutItems.every(Boolean), JSON.stringify(value));
    assert.equal(value.states.filter((state) => state === value.changed).length, 1, JSON.stringify(value));
    assert.equal(value.states.filter((state) => state === value.made).length, 3, JSON.stringify(value));
  });

  test('Method0 by name and by AbbrToHex invoke the same method', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const { value } = await attempt(`
      const messages = ${collection('log')};
      return [external.AbbrToHex('M_GetCount'), messages.Method0('M_GetCount'),
              messages.Method0(external.AbbrToHex('M_GetCount')), messages.length()];`);
    assert.equal(value[0], '756F437465475F4D000000000000746E');
    assert.ok(value[1] > 0);
    assert.deepEqual(value.slice(2), [value[1], value[1]]);
  });

  test('Get takes a member key in hexadecimal only, and a failure shows its box, not its text', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await boxes();
    assert.deepEqual(await attempt(`return ${collection('all')}.GetFirst().Get('ATTR_USIS');`),
      { number: E_FAIL, message: 'The call failed' });
    assert.match(await boxes(), /Wrong ID string length/);
    const { value } = await attempt(`
      const item = ${collection('all')}.GetFirst();
      return [item.Get(external.AbbrToHex('ATTR_USIS')), item.GetM('ATTR_USIS')];`);
    assert.match(value[0], /^[0-9A-F]{32}$/);
    assert.equal(value[0], value[1]);
  });

  test('GetNext with a plain object fails after a General Error', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await boxes();
    const failed = await attempt(`return ${collection('log')}.GetNext({ not: 'an item' });`);
    assert.equal(failed.number, E_FAIL);
    assert.match(await boxes(), /General Error/);
  });

  test('objID and ObjByID lead to the same message; other lengths fail', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const { value } = await attempt(`
      const item = ${collection('log')}.GetLast();
      const id = item.objID();
      const found = external.ObjByID(id);
      return [id.length, item.objID() === id, found.objID() === id,
              found.Method0('M_GetMessageText') === item.Method0('M_GetMessageText'), external.ObjByID('0'.repeat(32))];`);
    assert.deepEqual(value, [32, true, true, true, null]);
    for (const length of [31, 33]) {
      assert.equal((await attempt(`return external.ObjByID('A'.repeat(${length}));`)).number, E_FAIL);
    }
    await boxes();
  });

  test('a fractional number, an array or a plain object fails without a box; true passes 1', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await boxes();
    for (const argument of ['2.5', '[1, 2]', '({ a: 1 })']) {
      assert.deepEqual(await attempt(`return ${collection('log')}.GetFirst().Method1('M_SetSelectedState', ${argument});`),
        { number: E_FAIL, message: 'The call failed' }, argument);
    }
    assert.equal(await boxes(), '');
    assert.deepEqual(await attempt(`return [external.Method1('M_Echo', true), external.Method1('M_Echo', -1)];`),
      { value: [1, -1] });
  });

  test('an owning collection lives until the page lets it go or goes', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const other = await openExternal();
    const call = async (member, object) =>
      JSON.parse((await sendAsThePage(other, 'call', { member, object, args: [] })).text);
    const baseline = await settledLive();
    // Two collections, each with the proxy of the job it was made from.
    const handles = await other.evaluate((script) => {
      window.kept = [new Function(`return ${script};`)(), new Function(`return ${script};`)()];
      return window.kept.map((kept) => kept.Addr64());
    }, collection('log'));
    assert.equal(await live(), baseline + 4);
    assert.ok((await call('length', handles[0])).result > 0);
    await sendAsThePage(other, 'release', { ids: [handles[0]] });
    assert.equal(await live(), baseline + 3);
    assert.equal((await call('length', handles[0])).message, 'The object is gone');
    assert.ok((await call('length', handles[1])).result > 0);
    await other.reload();
    await other.waitForFunction(() => document.getElementById('state')?.textContent === 'ready', null, { timeout: limit });
    await world.page.waitForFunction((baseline) => external.LiveExternals() === baseline, baseline, { timeout: limit });
    // The reloaded document's handles reach nothing; its window.external is the window's still.
    assert.equal((await call('length', handles[1])).message, 'The object is gone');
    assert.equal(await other.evaluate(() => external.Addr64()), 1);
    await other.close();
  });

  test('SetM with null and undefined empties a member', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const { value } = await attempt(`
      const item = ${collection('log')}.GetLast();
      const seen = [];
      item.SetM('page_note', 'text'); seen.push(item.GetM('page_note'));
      item.SetM('page_note', null); seen.push(item.GetM('page_note'));
      item.SetM('page_note', 5); seen.push(item.GetM('page_note'));
      item.SetM('page_note', undefined); seen.push(item.GetM('page_note'));
      return seen;`);
    assert.deepEqual(value, ['text', null, 5, null]);
  });

  // Last: it runs the job again.
  test('a proxy of an item that is gone answers empty, without an error', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await boxes();
    const before = await page.evaluate((script) => {
      const messages = new Function(`return ${script};`)();
      window.messages = [];
      for (let item = messages.GetFirst(); item !== null; item = messages.GetNext(item)) window.messages.push(item);
      window.items = window.messages.map((message) => message.GetObjM('m_SolutionWPtr'));
      const seen = window.items.map((item) => item.objID().length);
      external.GetObjM('m_wpJob').CommandSynchronize();
      return seen;
    }, collection('all'));
    assert.ok(before.length > 0 && before.every((length) => length === 32), JSON.stringify(before));
    await page.waitForFunction((runs) => external.Method0('M_CompletedRuns') === runs, runsBefore + 1, { timeout: limit });
    const { value } = await attempt(`
      return [window.items.map((item) => [item.objID(), item.ToString(), item.GetM('ATTR_USIS')]),
              window.messages.map((message) => message.IsSyncItemMsg())];`);
    for (const answers of value[0]) assert.deepEqual(answers, [null, null, null]);
    // The messages went with their run as the next one began: they answer empty too.
    assert.ok(value[1].every((about) => about === null), JSON.stringify(value[1]));
    assert.equal(await boxes(), '');
  });
});

describe('the window\'s own object', () => {
  test('window.external is the first handle, and handed back it is its object', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const { value } = await attempt(`
      const echoed = external.Method1('M_Echo', external);
      return [external.Addr64(), echoed.objID() === external.objID(), echoed.Addr64() > 1,
              typeof ${collection('log')}.Addr64()];`);
    assert.deepEqual(value, [1, true, true, 'number']);
  });

  test('Get takes the hexadecimal form only, and GetM the name as well', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.deepEqual(await attempt(`return [external.Get(external.AbbrToHex('m_nCount')), external.GetM('m_nCount')];`),
      { value: [7, 7] });
  });

  test('an unknown member or method fails', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    assert.equal((await attempt(`return external.NoSuchMember();`)).number, DISP_E_UNKNOWNNAME);
    assert.equal((await attempt(`return external.Method0('M_NoSuchMethod');`)).number, E_FAIL);
    await boxes();
  });
});

describe('handles the page was not given', () => {
  // A call as the page's script could forge it.
  const forged = async (object) =>
    JSON.parse((await sendAsThePage(page, 'call', { member: 'Method0', object, args: ['M_Echo'] })).text);

  test('a handle of another page reaches nothing here', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    // The handle this page was given last; the fixture page gets more than that.
    const { value: ours } = await attempt(`return external.Method1('M_Echo', external).Addr64();`);
    await world.page.evaluate((count) => {
      window.held = [];
      for (let i = 0; i < count; ++i) window.held.push(external.MakeObject());
    }, ours + 10);
    assert.equal((await forged(ours + 5)).message, 'The object is gone');
    assert.deepEqual(await attempt(`return external.GetAppName();`), { value: 'Quelvar' });
  });

  test('a handle that is no number of the table reaches nothing', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    for (const object of [0, -1, 1.5, 4294967297, '1', null, { external: 1 }])
      assert.equal((await forged(object)).message, 'The object is gone', JSON.stringify(object));
  });
});

describe('the command interface through ServerGate', () => {
  test('replies parse in the browser whatever the texts hold', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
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
    if (skipWithoutBrowser(world, t)) return;
    const { value } = await attempt(`
      const jobs = JSON.parse(external.ServerGate('{"m":"GetJobs"}'));
      const second = JSON.parse(external.ServerGate(JSON.stringify({ m: 'GetJobInfo', jobID: jobs[1].jobID })));
      const byName = JSON.parse(external.ServerGate(JSON.stringify({ m: 'GetJobInfo', jobID: jobs[1].name.toUpperCase() })));
      return [jobs.map((job) => job.name), second.name, byName.jobID === jobs[1].jobID,
              jobs[0].folders.map((folder) => folder.deviceID)];`);
    assert.deepEqual(value, [['Alpha', 'Line\nTab\t"quote" /slash\\ é ✓'], 'Line\nTab\t"quote" /slash\\ é ✓', true, [3, 4]]);
  });

  test('the FTP folder\'s attributes hold no password', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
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
    if (skipWithoutBrowser(world, t)) return;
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
