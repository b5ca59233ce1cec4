// A job folder made a ZIP archive through the location panel, in a real
// browser: the archive is picked as a file (a file of another extension
// names the archive beside it), its compression level and method chosen in
// their lists; a command-line run of the job then writes the archive, which
// 7-Zip tests whole and finds made with that method.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { endBySignal, homeEnvironment, launch, makeJob, required, screenshot, skipWithoutBrowser } from './harness.mjs';
import { apply, chooseKind, openPanel, pickLocally, rowOf } from './wizardpanel.mjs';

const limit = 60000;
const jobName = 'Archive job';
const quelvar = () => join(required('QUELVAR_STAGE'), 'bin/quelvar');

let world;
let page;
let other;

before(async () => {
  world = await launch(quelvar(), async (scratch) => {
    const left = join(scratch, 'left');
    other = join(scratch, 'other');
    await mkdir(left, { recursive: true });
    await mkdir(join(scratch, 'right'));
    await mkdir(other);
    await writeFile(join(left, 'hello.txt'), 'hello '.repeat(1000));
    await writeFile(join(other, 'backup.dat'), 'picked');
    makeJob(scratch, jobName, left, join(scratch, 'right'));
    return ['-l'];
  }, homeEnvironment);
  if (world.skip) return;
  page = await world.openPage();
  page.on('pageerror', (error) => console.log('PAGEERROR', error.message));
  await page.setViewportSize({ width: 1024, height: 900 });
  await page.waitForFunction(() => document.body.dataset.ready === 'yes', null, { timeout: limit });
});
after(async () => { await world?.close(); });

// A list row takes its choice at once; the rows are then drawn anew.
async function choose(caption, state) {
  await page.selectOption(`${rowOf(caption)} select`, { label: state });
  await page.waitForFunction(({ name, wanted }) => [...document.querySelectorAll('#wizard .wizard-row')]
    .find((row) => row.querySelector('label.caption')?.textContent === name)
    ?.querySelector('select')?.value === wanted, { name: caption, wanted: state }, { timeout: limit });
}

describe('a job folder in a ZIP archive', () => {
  test('picked as a file, with its level and method, is written by the run and tests whole', async (t) => {
    if (skipWithoutBrowser(world, t)) return;
    if (spawnSync('7zz', ['i'], { encoding: 'utf8' }).error) {
      t.skip('7-Zip (7zz) is not installed');
      return;
    }
    await openPanel(page, jobName);
    await chooseKind(page, 10, 'Compression level');
    const archive = join(other, 'backup.zip');
    await pickLocally(page, join(other, 'backup.dat'), archive);
    await choose('Compression level', 'Maximum');
    await choose('Compression method', 'BZIP2');
    await apply(page);
    await page.waitForSelector(rowOf('Compression method'), { timeout: limit });
    assert.equal(await page.inputValue(`${rowOf('Compression method')} select`), 'BZIP2');
    await screenshot(page, 'wizard-zip-level-method');
    // The application saves its profile as it ends.
    await endBySignal(world.program);
    const run = spawnSync(quelvar(), ['-e', '-m', '-l', '-s', jobName],
      { env: world.environment, encoding: 'utf8', timeout: limit });
    assert.equal(run.status, 0, run.stdout + run.stderr);
    const tested = spawnSync('7zz', ['t', archive], { encoding: 'utf8' });
    assert.equal(tested.status, 0, tested.stdout + tested.stderr);
    const listed = spawnSync('7zz', ['l', '-slt', archive], { encoding: 'utf8' });
    assert.match(listed.stdout, /Path = hello\.txt/);
    assert.match(listed.stdout, /Method = BZip2/);
  });
});
