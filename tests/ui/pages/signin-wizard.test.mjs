// The location panel's sign-ins in a real browser, against the tests' own
// services on loopback. OneDrive: the user follows the panel's sign-in link,
// the sign-in page (an OAuth server of the tests, which this suite visits as
// the user's browser would) sends the browser back to the program, and the
// program takes the tokens the service fixture knows; a second sign-in that
// the server refuses says so in the event log and keeps them. The user then
// browses the service, makes a folder there, and a command-line run puts the
// first folder's file into it on the fixture's disk. The online backup: a
// sign-up with a login the service has is refused in the service's words and
// keeps the login and password as they were; a free one signs up. Neither
// page, trace log nor profile holds a password or a token in the clear.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { readFile, rm, stat, writeFile } from 'node:fs/promises';
import { request as httpsRequest } from 'node:https';
import { connect } from 'node:net';
import { join } from 'node:path';
import { endBySignal, scratchHome, screenshot } from './harness.mjs';
import { apply, applyLocation, chooseKind, locationRow, openPanel, rowOf, typeInto } from './wizardpanel.mjs';
import {
  browseAndMakeFolder, closeWorld, endAndRun, holdsNoSecret, jobName, remoteWorld, skipped, traceLog,
} from './remoteworld.mjs';

const limit = 60000;

// The user's browser at the sign-in page: the OAuth server's answer sends it
// on to the program's listener, whose answer (read whole, as it closes the
// connection) sends it to the product site's result page.
async function visitSignInPage(address, server) {
  const page = new URL(address);
  const onward = await new Promise((resolve, reject) => {
    const asked = httpsRequest({
      host: '127.0.0.1', port: Number(server.port), servername: page.hostname, path: page.pathname + page.search,
      headers: { host: page.hostname }, ca: readFileSync(server.ca), timeout: limit,
    }, (answer) => { answer.resume(); resolve(answer.headers.location); });
    asked.on('error', reject);
    asked.on('timeout', () => asked.destroy(new Error('the sign-in page did not answer in time')));
    asked.end();
  });
  assert.ok(onward, 'the sign-in page sends the browser on');
  const back = new URL(onward);
  assert.equal(back.hostname, 'localhost', 'back to the program on this machine');
  return new Promise((resolve, reject) => {
    const socket = connect(Number(back.port), '127.0.0.1', () => socket.write(
      `GET ${back.pathname}${back.search} HTTP/1.1\r\nHost: ${back.host}\r\nConnection: close\r\n\r\n`));
    let answer = '';
    socket.setEncoding('latin1');
    socket.on('data', (piece) => { answer += piece; });
    socket.on('end', () => resolve(answer));
    socket.on('error', reject);
    socket.setTimeout(limit, () => socket.destroy(new Error('the program did not answer the browser in time')));
  });
}

// The user follows the panel's sign-in link; the program opens the sign-in
// page in the browser (the browser command prints its address).
async function signIn(made) {
  await made.page.click(`${rowOf('Sign in')} a.helper`);
  const address = await made.world.nextPrinted((line) => line.startsWith(`https://${made.server.signIn.host}/`));
  return visitSignInPage(address, made.server.signIn);
}

// The event log pane, shown from the View menu unless it is already.
async function showEventLog(page) {
  if (await page.isHidden('#event-log')) {
    await page.click('.quelvar-menu-bar li:text-is("View")');
    await page.click('div.quelvar-menu > ul > li:has(> span:text-is("Show the event log"))');
  }
  await page.waitForSelector('#event-log:not([hidden])', { timeout: limit });
}

// Until the event log holds `count` entries that begin with the text.
async function logged(page, text, count = 1) {
  await page.waitForFunction(({ start, wanted }) => [...document.querySelectorAll('#event-log-entries .msg')]
    .filter((entry) => entry.textContent.startsWith(start)).length >= wanted,
  { start: text, wanted: count }, { timeout: limit });
}

const profileOf = (made) => readFile(join(scratchHome(made.world.scratch),
  '.config/quelvar/_QUELVAR/default profile.xml'), 'utf8');

describe('a job folder at a cloud storage signed in to', () => {
  test('OneDrive: signed in at its fixture, a refused sign-in keeps the tokens, browsed, and the job runs there',
    async (t) => {
      const made = await remoteWorld('onedrive');
      t.after(() => closeWorld(made));
      if (await skipped(made, t)) return;
      const { page, server } = made;
      await showEventLog(page);
      await openPanel(page, jobName);
      await chooseKind(page, 13, 'Sign in');
      // The new kind keeps the folder below the local one's: the user starts at the top.
      await applyLocation(page, 'https://api.onedrive.com');
      assert.equal(await page.textContent(`${rowOf('Sign in')} a.helper`), 'Sign in to OneDrive');

      assert.match(await signIn(made), /^HTTP\/1\.1 301 [^]*result=success/, 'the browser goes on to the result page');
      await logged(page, 'The sign-in succeeded');
      // The server refuses the next code: the tokens had stay.
      await writeFile(server.refuse, '');
      assert.match(await signIn(made), /^HTTP\/1\.1 301 [^]*result=fail/);
      await logged(page, 'The sign-in failed');
      await rm(server.refuse);
      await screenshot(page, 'wizard-onedrive-sign-in-failed');

      await browseAndMakeFolder(page, 'Made here');
      assert.ok((await stat(join(made.served, 'Made here'))).isDirectory(), 'the dialog made the folder at the service');
      for (const token of server.tokens) await holdsNoSecret(made, token);
      const run = await endAndRun(made);
      assert.equal(run.status, 0, run.stdout + run.stderr);
      assert.equal(await readFile(join(made.served, 'Made here', 'hello.txt'), 'utf8'), 'hello');
      const log = await traceLog(made);
      const profile = await profileOf(made);
      for (const token of server.tokens) {
        assert.ok(!log.includes(token), 'the trace log holds no token');
        assert.ok(!run.stdout.includes(token) && !run.stderr.includes(token));
        assert.ok(!profile.includes(token), 'the profile holds the tokens sealed');
      }
    });
});

async function registrationShows(page, text) {
  await page.waitForFunction((wanted) => document.querySelector('#wizard .registration-result')?.textContent === wanted,
    text, { timeout: limit });
}

describe('a job folder at the online backup service', () => {
  test('a refused sign-up shows the service\'s text and keeps the login and password; a free login signs up',
    async (t) => {
      const made = await remoteWorld('online', { existing: false });
      t.after(() => closeWorld(made));
      if (await skipped(made, t)) return;
      const { page, server } = made;
      await openPanel(page, jobName);
      await chooseKind(page, 7, 'E-mail address');
      await typeInto(page, 'User name', server.user);
      await typeInto(page, 'Password', server.password);
      await typeInto(page, 'E-mail address', server.user);
      await apply(page);
      await page.waitForSelector(`${locationRow} input`, { timeout: limit });

      await page.click('#wizard button.check-login');
      await registrationShows(page, 'This user name is already signed up.');
      await page.click('#wizard button.sign-up');
      await registrationShows(page, 'An account with this login name exists already at the online backup service.');
      assert.equal(await page.inputValue(`${rowOf('User name')} input`), server.user);
      assert.notEqual(await page.getAttribute(`${rowOf('Password')} input`, 'placeholder'), '',
        'the password is still stored');
      await holdsNoSecret(made, server.password);
      await screenshot(page, 'wizard-online-sign-up-refused');

      const login = 'new.user@example.test';
      const password = 'n3w <pw> & "quoted"';
      await typeInto(page, 'User name', login);
      await typeInto(page, 'Password', password);
      await typeInto(page, 'E-mail address', login);
      await page.click('#wizard button.check-login');
      await registrationShows(page, 'This user name is free.');
      await page.click('#wizard button.sign-up');
      await registrationShows(page, 'The account was created.');
      assert.equal(await page.inputValue(`${rowOf('User name')} input`), login);
      await apply(page);
      await page.waitForSelector(`${locationRow} input`, { timeout: limit });
      await holdsNoSecret(made, password);

      await endBySignal(made.world.program);
      const profile = await profileOf(made);
      assert.ok(profile.includes(login), 'the folder keeps the login signed up');
      const log = await traceLog(made);
      for (const secret of [server.password, password]) {
        assert.ok(!log.includes(secret), 'the trace log holds no password');
        assert.ok(!profile.includes(secret), 'the profile holds the password sealed');
      }
    });
});
