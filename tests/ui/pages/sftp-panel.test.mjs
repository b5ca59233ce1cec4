// The location panel over the tests' sshd on loopback, in a real browser,
// as a new user meets the server: its host key not known yet, a wrong
// password, a key that changed, a folder that is not there. The browse
// dialog asks whether to trust a key it does not know, with the key's
// SHA-256 fingerprint; No leaves the connection refused and Quelvar's
// known-hosts file as it was, Yes adds the key and the connection goes on.
// A changed key is refused with a warning and never offered for trust. A
// refused login reads as a sentence. A folder that is not there is said to
// be missing, never listed as an empty one, and the panel says which folder
// on the server a location uses.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFile, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { screenshot } from './harness.mjs';
import {
  answerQuestion, apply, browseDialog, cancelDialog, chooseKind, dialogFailed, dialogGone, dialogListed, dialogStatus,
  fingerprintOf, locationRow, locationShows, openDialog, openPanel, questionAsked, statusShows, typeInto,
} from './wizardpanel.mjs';
import { closeWorld, holdsNoSecret, jobName, remoteWorld, skipped } from './remoteworld.mjs';

const limit = 60000;
const box = 'dialog.quelvar-box[open]';

// The SFTP wizard of the second folder, pointed at the folder below the
// login's home folder on the server.
async function pointAtSftp(page, server, { folder = '', password = server.password } = {}) {
  await openPanel(page, jobName);
  await chooseKind(page, 5, 'User name');
  await page.fill(`${locationRow} input`, `sftp://${server.host}/${folder}`);
  await apply(page);
  await typeInto(page, 'Port', String(server.port));
  await typeInto(page, 'User name', server.user);
  await typeInto(page, 'Password', password);
  await apply(page);
  await page.waitForSelector(`${locationRow} input`, { timeout: limit });
}

const knownHostsText = (made) => readFile(made.knownHosts, 'utf8').catch(() => '');

describe('the SFTP location panel', () => {
  test('asks whether to trust an unknown host key: No refuses it, Yes trusts it, and a wrong password reads as a sentence',
    async (t) => {
      const made = await remoteWorld('sftp', { knownHost: false });
      t.after(() => closeWorld(made));
      if (await skipped(made, t)) return;
      const { page, server } = made;
      const fingerprint = fingerprintOf(server.hostKey);
      const wrong = 'not the password 4';
      await pointAtSftp(page, server, { password: wrong });

      await openDialog(page);
      const asked = await questionAsked(page);
      assert.ok(asked.includes(`[${server.host}]:${server.port}`) && asked.includes(fingerprint), asked);
      await screenshot(page, 'sftp-host-key-question');
      await answerQuestion(page, 'No');
      const refused = await dialogFailed(page);
      assert.ok(refused.includes(fingerprint) && refused.includes('not known'), refused);
      assert.equal(await knownHostsText(made), '', 'nothing is trusted');
      await cancelDialog(page);

      await openDialog(page);
      await questionAsked(page);
      await answerQuestion(page, 'Yes');
      await statusShows(page, 'The server refused the login name or password.');
      await dialogFailed(page);
      await screenshot(page, 'sftp-login-refused');
      const [type, key] = server.hostKey.split(/\s+/);
      assert.equal(await knownHostsText(made), `[${server.host}]:${server.port} ${type} ${key}\n`);
      await holdsNoSecret(made, wrong);
      await cancelDialog(page);

      // Trusted now: the right password lists the folder without a question.
      await typeInto(page, 'Password', server.password);
      await apply(page);
      await page.waitForSelector(`${locationRow} input`, { timeout: limit });
      await openDialog(page);
      await dialogListed(page, 'existing');
      assert.equal(await page.$(box), null, 'no question for a trusted key');
      await cancelDialog(page);
      await holdsNoSecret(made, server.password);
    });

  test('refuses a changed host key with a warning that says so, and never offers to trust it', async (t) => {
    const made = await remoteWorld('sftp', { knownHost: false });
    t.after(() => closeWorld(made));
    if (await skipped(made, t)) return;
    const { page, server } = made;
    const other = join(made.world.scratch, 'other_key');
    assert.equal(spawnSync('ssh-keygen', ['-q', '-t', 'ed25519', '-N', '', '-C', '', '-f', other]).status, 0);
    const [type, key] = (await readFile(`${other}.pub`, 'utf8')).split(/\s+/);
    const known = `[${server.host}]:${server.port} ${type} ${key}\n`;
    await writeFile(made.knownHosts, known);
    await pointAtSftp(page, server);
    await openDialog(page);
    const warning = await dialogFailed(page);
    assert.ok(warning.includes('has changed') && warning.includes(fingerprintOf(server.hostKey)) &&
      warning.includes(made.knownHosts), warning);
    assert.equal(await page.$(box), null, 'no question');
    await screenshot(page, 'sftp-host-key-changed');
    await cancelDialog(page);
    assert.equal(await knownHostsText(made), known, 'the old key stays');
  });

  test('says which folder a location uses, and a folder that is not there is missing, not empty', async (t) => {
    const made = await remoteWorld('sftp');
    t.after(() => closeWorld(made));
    if (await skipped(made, t)) return;
    const { page, server } = made;
    await pointAtSftp(page, server, { folder: 'missing/deeper' });
    const described = await page.textContent(`${locationRow} .description`);
    assert.ok(described.endsWith(`The folder used: "missing/deeper" below the login's home folder on ${server.host}.`),
      described);

    await openDialog(page);
    // The home folder is shown, with why.
    await dialogListed(page, 'existing');
    assert.equal(await dialogStatus(page), `The folder sftp://${server.host}/missing/deeper does not exist.`);
    await screenshot(page, 'sftp-folder-missing');
    await page.fill(`${browseDialog} [data-control="222"]`, 'Made here');
    await page.click(`${browseDialog} [data-control="223"]`);
    await page.waitForSelector(`${browseDialog} li.selected:text-is("Made here")`, { timeout: limit });
    await page.click(`${browseDialog} [data-control="1"]`);
    await dialogGone(page);
    await locationShows(page, `sftp://${server.host}/Made here`);
    await apply(page);
    await locationShows(page, `sftp://${server.host}/Made here`);
    assert.ok((await stat(join(made.served, 'Made here'))).isDirectory(), 'made in the home folder');
    await assert.rejects(stat(join(made.served, 'missing')), 'nothing made where nothing was');
    const shown = await page.textContent(`${locationRow} .description`);
    assert.ok(shown.endsWith(`The folder used: "Made here" below the login's home folder on ${server.host}.`), shown);
  });
});
