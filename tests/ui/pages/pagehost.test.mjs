// The page host of `quelvar` against other programs on the same machine: a
// page another program serves on another loopback port, opened in the same
// browser, and clients of our port that forge headers or hold connections.
// The browser sends our session cookie to every port of 127.0.0.1, so such a
// program holds it; only the window's key, which stays in the window's tab,
// lets a call in.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, request } from 'node:http';
import { connect } from 'node:net';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { launchWithJob, scratchHome, skipWithoutBrowser } from './harness.mjs';

const limit = 60000;
const jobName = 'Kept';

let world;
let page;
let origin;
let base;

before(async () => {
  world = await launchWithJob(jobName, { 'a.txt': 'a' });
  if (world.skip) return;
  page = await world.openPage();
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limit });
  ({ origin, pathname: base } = new URL(page.url()));
  base = base.replace(/[^/]*$/, '');
});
after(async () => { await world?.close(); });

const dataFolder = () => join(scratchHome(world.scratch), '.config/quelvar/_QUELVAR');
const profileText = () => readFile(join(dataFolder(), 'default profile.xml'), 'utf8');
const key = () => page.evaluate((base) => sessionStorage.getItem(`quelvar-key ${base}`), base);

// One request on a connection of its own, as curl sends it: every header the
// caller sets itself. Its status and body.
function send(method, path, headers, body) {
  return new Promise((resolve, reject) => {
    const sent = request(`${origin}${path}`, { method, headers, agent: false, timeout: limit }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body: text }));
    });
    sent.on('timeout', () => sent.destroy(new Error(`no answer to ${method} ${path} in time`)));
    sent.on('error', reject);
    sent.end(body);
  });
}

const gateCall = (gateRequest) => JSON.stringify({ member: 'ServerGate', args: [JSON.stringify(gateRequest)] });

// Another program's web server on loopback: its page tries what a page can
// against our port and reports back; the server keeps every request it got.
async function startOtherServer() {
  const received = [];
  const server = createServer((incoming, answer) => {
    let body = '';
    incoming.on('data', (chunk) => { body += chunk; });
    incoming.on('end', () => {
      received.push({ url: incoming.url, headers: incoming.headers, body });
      answer.setHeader('Content-Type', 'text/html');
      answer.end(incoming.url.startsWith('/?') ? otherPage : 'ok');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, received, address: `http://127.0.0.1:${server.address().port}/` };
}

const otherPage = `<!DOCTYPE html><html><body><script>
  const ours = new URLSearchParams(location.search);
  const target = ours.get('origin') + ours.get('base');
  const tried = {};
  const report = () => fetch('/report', { method: 'POST', body: JSON.stringify(tried) });
  (async () => {
    tried.cookie = document.cookie;
    tried.call = await fetch(target + 'call', { method: 'POST', mode: 'no-cors', credentials: 'include',
      body: ${JSON.stringify(gateCall({ m: 'GetJobs' }))} }).then((r) => r.type, (e) => String(e));
    tried.read = await fetch(target + 'profile.htm', { credentials: 'include' })
      .then((r) => r.text(), (e) => 'refused: ' + e);
    const frame = document.createElement('iframe');
    frame.src = target + 'profile.htm';
    await new Promise((resolve) => { frame.onload = resolve; document.body.append(frame); setTimeout(resolve, 3000); });
    try { tried.framed = String(frame.contentWindow.sessionStorage.length); } catch (e) { tried.framed = 'refused'; }
    await report();
    document.title = 'done';
  })();
</script></body></html>`;

describe('a page of another loopback port and a program that holds the cookie', () => {
  test('get nothing that lets them call, and a forged Origin is refused', { timeout: 3 * limit }, async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const windowKey = await key();
    assert.match(windowKey ?? '', /^[0-9A-F]{64}$/);
    const other = await startOtherServer();
    t.after(() => new Promise((resolve) => other.server.close(resolve)));
    const otherTab = await world.context.newPage();
    const address = `${other.address}?origin=${encodeURIComponent(origin)}&base=${encodeURIComponent(base)}`;
    await otherTab.goto(address);
    await otherTab.waitForFunction(() => document.title === 'done', null, { timeout: limit });
    await otherTab.close();

    // The browser handed that program our cookie, and nothing of the key.
    const cookie = other.received.map((got) => got.headers.cookie ?? '')
      .map((header) => /quelvar_session=([^;\s]+)/.exec(header)?.[1]).find(Boolean);
    assert.ok(cookie, 'the browser sent the session cookie to the other port');
    for (const got of other.received) assert.ok(!JSON.stringify(got).includes(windowKey), JSON.stringify(got));
    const tried = JSON.parse(other.received.find((got) => got.url === '/report').body);
    assert.equal(tried.cookie, '');
    assert.match(tried.read, /^refused/);
    assert.equal(tried.framed, 'refused');

    // With the cookie and a forged Origin, as curl sends them, no call goes in.
    const forged = { Host: new URL(origin).host, Origin: origin, Cookie: `quelvar_session=${cookie}`,
      'Content-Type': 'application/json' };
    const jobs = await send('POST', `${base}call`, forged, gateCall({ m: 'GetJobs' }));
    assert.equal(jobs.status, 403);
    assert.ok(!jobs.body.includes(jobName));
    const jobID = await page.$eval('#jobs li', (item) => item.dataset.jobId);
    const before = await profileText();
    for (const wrongKey of ['', cookie, '0'.repeat(64)]) {
      const headers = wrongKey ? { ...forged, 'X-Quelvar-Key': wrongKey } : forged;
      for (const verb of ['call', 'events', 'gone', 'loaded']) {
        const body = verb === 'call' ? gateCall({ m: 'RenameJob', jobID, newJobName: 'Taken' }) : '{}';
        assert.equal((await send('POST', `${base}${verb}`, headers, body)).status, 403, `${verb} with "${wrongKey}"`);
      }
    }
    // What the host serves that cookie holds no key.
    const served = await send('GET', `${base}profile.htm`, forged);
    assert.equal(served.status, 200);
    assert.ok(!served.body.includes(windowKey));
    assert.equal(await profileText(), before);
    assert.deepEqual(await page.$$eval('#jobs li .name', (names) => names.map((name) => name.textContent)), [jobName]);
    // The window's own tab still calls.
    assert.equal(await page.evaluate(() => external.GetAppName()), 'Quelvar');
  });
});

describe('clients that hold connections open', () => {
  test('the window is answered while 64 idle half-sent requests wait', { timeout: 3 * limit }, async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const { host, port } = new URL(origin);
    const held = [];
    t.after(() => { for (const { socket } of held) socket.destroy(); });
    for (let index = 0; index < 64; ++index) {
      const socket = connect(Number(port), '127.0.0.1');
      const entry = { socket, ended: false };
      socket.on('close', () => { entry.ended = true; });
      socket.on('error', () => { entry.ended = true; });
      await new Promise((resolve) => socket.once('connect', resolve));
      socket.write(`POST ${base}call HTTP/1.1\r\nHost: ${host}\r\nContent-Length: 10\r\n`);
      held.push(entry);
    }
    // A connection of the window's own after them all.
    const [{ value: cookie }] = await world.context.cookies(origin);
    const answered = await send('GET', `${base}profile.htm`, { Host: host, Cookie: `quelvar_session=${cookie}` });
    assert.equal(answered.status, 200);
    assert.equal(held.at(-1).ended, false, 'the window was answered only once the others had gone');
    assert.equal(await page.evaluate(() => external.GetAppName()), 'Quelvar');
    for (const { socket } of held) socket.destroy();
  });
});

describe('member calls that fail', () => {
  test('show their error and write no crash report', { timeout: 3 * limit }, async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    const failed = await page.evaluate(() => {
      let count = 0;
      for (let index = 0; index < 65; ++index) {
        try { external.ShowItem('x'); } catch (error) { count += typeof error.number === 'number' ? 1 : 0; }
      }
      return count;
    });
    assert.equal(failed, 65);
    const reports = (await readdir(dataFolder())).filter((name) => name.startsWith('coredump_'));
    assert.deepEqual(reports, []);
  });
});
