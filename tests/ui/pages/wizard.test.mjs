// The location panel of the profile page in a real browser: `quelvar` on a
// scratch home with a job of two local folders. Through the panel the user
// points the job's second folder at another local folder (picked with the
// browse button) and then at a ZIP archive (typed); the application, ended, has the new locations in its profile,
// and a command-line run of the job fills them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdir, readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { endBySignal, launchWithJob, required, scratchHome, screenshot, skipWithoutBrowser } from './harness.mjs';
import { applyLocation, locationRow, openPanel, pickLocally } from './wizardpanel.mjs';

const limit = 60000;
const jobName = 'Wizard job';

let world;
let home;
let left;
let right;
let other;
let page;

before(async () => {
  world = await launchWithJob(jobName, { 'hello.txt': 'hello' });
  ({ left, right } = world);
  if (world.skip) return;
  other = join(world.scratch, 'other');
  await mkdir(other);
  home = scratchHome(world.scratch);
  page = await world.openPage();
  page.on('pageerror', (error) => console.log('PAGEERROR', error.message));
  await page.setViewportSize({ width: 1024, height: 900 });
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limit });
});
after(async () => { await world?.close(); });

describe('the location panel', () => {
  test('points a folder at another local folder and at a ZIP archive, and the job runs there', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    await openPanel(page, jobName);
    assert.equal(await page.inputValue('#wizard-kind'), '3');
    assert.equal(await page.inputValue(`${locationRow} input`), right);
    await pickLocally(page, other, other);
    await screenshot(page, 'wizard-local-folder');
    const archive = join(other, 'set.zip');
    await applyLocation(page, archive);
    assert.equal(await page.inputValue('#wizard-kind'), '10');
    // A password given is stored, and the page never holds it again.
    const secret = 'Wizard-secret-4711';
    const passwordRow = '#wizard .wizard-row:has(> label.caption:text-is("Password"))';
    await page.fill(`${passwordRow} input`, secret);
    await page.click('#wizard button.apply');
    await page.waitForFunction(() => [...document.querySelectorAll('#wizard input[type="password"]')]
      .every((input) => input.value === '' && input.placeholder !== ''), null, { timeout: limit });
    const values = await page.$$eval('#wizard input', (inputs) => inputs.map((input) => input.value + input.placeholder));
    assert.ok(!(await page.content()).includes(secret) && !values.some((value) => value.includes(secret)),
      'the page holds no stored password');
    await screenshot(page, 'wizard-zip-archive');
    // The application saves its profile as it ends.
    await endBySignal(world.program);
    const profiles = await readdir(join(home, '.config/quelvar/_QUELVAR'));
    const profile = await readFile(join(home, '.config/quelvar/_QUELVAR', profiles.find((name) => name.endsWith('profile.xml'))), 'utf8');
    assert.ok(profile.includes('set.zip'), 'the profile names the archive');
    const run = spawnSync(join(required('QUELVAR_STAGE'), 'bin/quelvar'), ['-e', '-m', '-l', '-s', jobName],
      { env: world.environment, encoding: 'utf8', timeout: limit });
    assert.equal(run.status, 0, run.stderr);
    assert.ok((await readdir(other)).includes('set.zip'), 'the run made the archive');
  });
});
